#pragma once

#include "tools/fake-daemon/fault_mode.hpp"
#include "tools/fake-daemon/request_log.hpp"
#include "tools/fake-daemon/tunnel_model.hpp"
#include "zuvo-transport/src/client/message_codec.hpp"
#include "zuvo-transport/src/client/messages.hpp"

#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <list>
#include <memory>
#include <optional>
#include <string>

namespace zuvo::fake_daemon {

// Listens on the daemon's socket and answers framed requests, one connection
// per client, each request in order, as the fault mode says. Single-threaded:
// everything runs on one io_context.
class DaemonServer {
  public:
    DaemonServer(boost::asio::io_context& io, std::filesystem::path socket_path, TunnelModel model,
                 FaultMode mode);

    // Binds the socket (replacing a stale file) and starts accepting.
    std::expected<void, std::string> listen();
    // Closes every client connection and the socket, removes the socket file,
    // waits `pause`, and listens again. The model's tunnel goes down.
    boost::asio::awaitable<std::expected<void, std::string>>
    restart(std::chrono::milliseconds pause);
    // Closes everything and removes the socket file.
    void stop();

    void set_mode(FaultMode mode) { mode_ = std::move(mode); }
    void set_version(std::string version) { model_.set_version(std::move(version)); }
    std::uint64_t requests() const { return log_.count(); }
    const RequestLog& request_log() const { return log_; }
    const std::string& last_command() const { return last_command_; }
    std::size_t connections() const;
    std::string describe_model() { return model_.describe(); }
    void set_act_after(std::optional<std::chrono::milliseconds> delay) {
        model_.set_act_after(delay);
    }
    std::string describe_config() const { return model_.describe_config(); }

  private:
    using socket_type = boost::asio::local::stream_protocol::socket;

    boost::asio::awaitable<void> accept_loop();
    boost::asio::awaitable<void> serve(std::shared_ptr<socket_type> socket,
                                       std::uint64_t connection);
    // Writes the answer to one request as the mode says; false ends the connection.
    boost::asio::awaitable<bool> answer(socket_type& socket,
                                        const transport::DaemonCommand& command);
    // The model's answer to a log request, as a frame. The model copies and
    // encodes every entry, which for ten thousand costs this stand-in more than
    // the client spends reading them, and a benchmark would measure the
    // stand-in; so an answer stays encoded until the log or the count changes,
    // and only its identifier is new each time. Shared, since another
    // connection may ask while this one is still being written.
    std::shared_ptr<const transport::Bytes>
    log_answer(const transport::DaemonCommand::GetLogs& request);

    boost::asio::io_context& io_;
    std::filesystem::path socket_path_;
    TunnelModel model_;
    FaultMode mode_;
    std::optional<boost::asio::local::stream_protocol::acceptor> acceptor_;
    std::list<std::weak_ptr<socket_type>> clients_;
    struct LogAnswer {
        std::uint32_t count;
        std::uint64_t generation;
        std::shared_ptr<transport::Bytes> frame;
    };
    std::optional<LogAnswer> log_answer_;
    std::uint64_t accepted_ = 0;
    RequestLog log_;
    std::string last_command_ = "none";
};

} // namespace zuvo::fake_daemon
