#include "tools/fake-daemon/daemon_server.hpp"

#include "common/util/os_error.hpp"
#include "common/util/uuid.hpp"
#include "tools/fake-daemon/command_text.hpp"
#include "zuvo-transport/src/client/frame.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <fmt/format.h>
#include <iostream>

namespace zuvo::fake_daemon {

namespace {

namespace asio = boost::asio;
using namespace transport;
using stream_protocol = asio::local::stream_protocol;

constexpr auto use_tuple = asio::as_tuple(asio::use_awaitable);

std::uint64_t now_millis() {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::system_clock::now().time_since_epoch())
                                          .count());
}

Envelope envelope_of(Message message) {
    // A failed uuid_v4 does not stop the answer; the message then carries a default-constructed
    // identifier.
    return Envelope{uuid_v4().value_or(MessageId{}), std::move(message), now_millis()};
}

Bytes frame_of(const Envelope& envelope) {
    Bytes frame;
    if (!encode_frame(envelope, frame)) {
        // Only a model answer over the frame bound gets here; say so instead.
        frame.clear();
        (void)encode_frame(
            envelope_of({Message::Response{{DaemonResponse::Err{"answer too large"}}}}), frame);
    }
    return frame;
}

Bytes answer_frame(DaemonResponse response) {
    return frame_of(envelope_of({Message::Response{std::move(response)}}));
}

// Least significant byte first into out[0..3]: 0x01020304 becomes 04 03 02 01.
void put_u32_le(std::uint32_t value, std::uint8_t* out) {
    for (int i = 0; i < 4; ++i) {
        out[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

// Data of a kind the request does not expect (or any data, for one without).
ResponseData wrong_data_for(const DaemonCommand& command) {
    using D = DaemonCommand;
    using R = ResponseData;
    // Chosen per command type at compile time; every command not listed gets ReservedFlag.
    return std::visit(
        []<typename C>(const C&) -> ResponseData {
            if constexpr (std::is_same_v<C, D::GetStatus>) {
                return {R::Version{"0.9.0"}};
            } else if constexpr (std::is_same_v<C, D::GenerateKeypair>) {
                return {R::PublicKey{"public"}};
            } else if constexpr (std::is_same_v<C, D::GetPublicKey>) {
                return {R::Keypair{"private", "public"}};
            } else if constexpr (std::is_same_v<C, D::GetDnsFilters>) {
                return {R::AllowLocalNetwork{true}};
            } else if constexpr (std::is_same_v<C, D::GetAllowLocalNetwork>) {
                return {R::DnsFilters{}};
            } else if constexpr (std::is_same_v<C, D::GetLogs> ||
                                 std::is_same_v<C, D::GetVersion>) {
                return {R::Status{}};
            } else {
                return {R::ReservedFlag{true}};
            }
        },
        command.value);
}

// Reads and drops whatever comes until the peer closes.
asio::awaitable<void> drain(stream_protocol::socket& socket) {
    std::array<std::uint8_t, 4096> sink{};
    for (;;) {
        auto [error, count] = co_await socket.async_read_some(asio::buffer(sink), use_tuple);
        // Returns only when a read fails, which includes the peer's orderly close.
        if (error) {
            co_return;
        }
    }
}

} // namespace

DaemonServer::DaemonServer(asio::io_context& io, std::filesystem::path socket_path,
                           TunnelModel model, FaultMode mode)
    : io_(io), socket_path_(std::move(socket_path)), model_(std::move(model)),
      mode_(std::move(mode)) {}

// The acceptor is stored only after open, bind and listen all succeed, so a failed listen leaves
// acceptor_ empty and no accept loop running.
std::expected<void, std::string> DaemonServer::listen() {
    std::error_code ignored;
    std::filesystem::remove(socket_path_, ignored);
    stream_protocol::acceptor acceptor(io_);
    boost::system::error_code error;
    acceptor.open(stream_protocol(), error);
    if (!error) {
        acceptor.bind(stream_protocol::endpoint(socket_path_.native()), error);
    }
    if (!error) {
        acceptor.listen(asio::socket_base::max_listen_connections, error);
    }
    if (error) {
        return std::unexpected(
            fmt::format("cannot listen on {}: {}", socket_path_.native(), os_error_text(error)));
    }
    acceptor_.emplace(std::move(acceptor));
    asio::co_spawn(io_, accept_loop(), asio::detached);
    return {};
}

void DaemonServer::stop() {
    if (acceptor_) {
        acceptor_->close();
        acceptor_.reset();
    }
    for (auto& client : clients_) {
        // Sockets whose serve coroutine already finished have expired; closing the rest fails
        // their pending reads and ends their serve.
        if (auto socket = client.lock()) {
            boost::system::error_code ignored;
            socket->close(ignored);
        }
    }
    clients_.clear();
    std::error_code ignored;
    std::filesystem::remove(socket_path_, ignored);
}

asio::awaitable<std::expected<void, std::string>>
DaemonServer::restart(std::chrono::milliseconds pause) {
    // stop runs first, so no open connection sees the restarted model; during the pause the socket
    // file is gone and connecting fails.
    stop();
    model_.restart();
    asio::steady_timer timer(io_, pause);
    co_await timer.async_wait(use_tuple);
    co_return listen();
}

std::size_t DaemonServer::connections() const {
    std::size_t open = 0;
    for (const auto& client : clients_) {
        // A weak pointer expires once its serve coroutine has returned and released the socket.
        open += client.expired() ? 0 : 1;
    }
    return open;
}

asio::awaitable<void> DaemonServer::accept_loop() {
    // Bound to the acceptor of the listen() that spawned this loop; a later listen() stores a new
    // acceptor and spawns its own loop.
    auto* acceptor = &*acceptor_;
    for (;;) {
        auto [error, socket] = co_await acceptor->async_accept(use_tuple);
        if (error) {
            // Closed by stop() or restart(); a new loop starts with the next listen().
            co_return;
        }
        auto client = std::make_shared<socket_type>(std::move(socket));
        clients_.remove_if([](const auto& weak) { return weak.expired(); });
        clients_.push_back(client);
        // Connection numbers start at 1 and keep counting across restarts, so log entries from
        // before and after a restart stay distinguishable.
        asio::co_spawn(io_, serve(client, ++accepted_), asio::detached);
    }
}

asio::awaitable<void> DaemonServer::serve(std::shared_ptr<socket_type> socket,
                                          std::uint64_t connection) {
    FrameBuffer buffer;
    for (;;) {
        // decode_frame yields an error for a malformed stream, an empty value when no whole frame
        // is buffered yet, or a decoded envelope.
        auto decoded = decode_frame(buffer);
        if (!decoded) {
            std::cerr << "fake-daemon: closing a connection: " << decoded.error().display() << "\n";
            co_return;
        }
        if (!*decoded) {
            const auto space = buffer.prepare();
            auto [error, count] = co_await socket->async_read_some(
                asio::buffer(space.data(), space.size()), use_tuple);
            if (error) {
                co_return;
            }
            buffer.commit(count);
            continue;
        }
        const auto* request = std::get_if<Message::Request>(&(*decoded)->message.value);
        if (!request) {
            std::cerr << "fake-daemon: closing a connection: a client sent a response\n";
            co_return;
        }
        // Logged before answering, so a request counts even when its answer is stalled, truncated
        // or fails to write.
        log_.record(request->command, connection, std::chrono::system_clock::now());
        last_command_ = describe_command(request->command);
        // The next frame is decoded only after this answer is written, which keeps answers in
        // request order on each connection.
        if (!co_await answer(*socket, request->command)) {
            co_return;
        }
    }
}

std::shared_ptr<const Bytes> DaemonServer::log_answer(const DaemonCommand::GetLogs& request) {
    // Rebuilt when there is no cached frame, the count differs or the model's log generation
    // moved; two requests for 300 entries with no log change between them share one encoding.
    if (!log_answer_ || log_answer_->count != request.count ||
        log_answer_->generation != model_.log_generation()) {
        log_answer_.reset();
        log_answer_.emplace(
            LogAnswer{request.count, model_.log_generation(),
                      std::make_shared<Bytes>(answer_frame(model_.handle({request})))});
    } else if (log_answer_->frame.use_count() > 1) {
        // Still being written to another client: this one gets a copy.
        log_answer_->frame = std::make_shared<Bytes>(*log_answer_->frame);
    }
    // The identifier's 16 bytes follow the length and version words and its own
    // length byte.
    const auto id = uuid_v4().value_or(MessageId{});
    std::copy(id.begin(), id.end(), log_answer_->frame->begin() + 9);
    return log_answer_->frame;
}

asio::awaitable<bool> DaemonServer::answer(socket_type& socket, const DaemonCommand& command) {
    using K = FaultMode::Kind;
    // Copied, so a mode set over the control socket while this answer is written, e.g. during a
    // slow Split, only affects later requests.
    const FaultMode mode = mode_;
    if (const auto* logs = std::get_if<DaemonCommand::GetLogs>(&command.value);
        logs != nullptr && mode.kind == K::Normal) {
        // Holding the shared frame during the write keeps its use count above one, so a concurrent
        // log_answer copies it instead of rewriting these bytes.
        const auto frame = log_answer(*logs);
        auto [error, written] = co_await asio::async_write(socket, asio::buffer(*frame), use_tuple);
        co_return !error;
    }
    Bytes frame;
    switch (mode.kind) {
    case K::Normal:
    case K::CloseAfter:
    case K::Double:
    case K::Split:
    case K::ExtraBytes:
        frame = answer_frame(model_.handle(command));
        break;
    case K::Refuse:
        frame = answer_frame({DaemonResponse::Err{mode.text}});
        break;
    case K::WrongData:
        frame = answer_frame({DaemonResponse::Ok{wrong_data_for(command)}});
        break;
    case K::NoData:
        frame = answer_frame({DaemonResponse::Ok{}});
        break;
    case K::Stall:
        // Writes nothing and keeps the connection; later requests on it are still read and logged.
        co_return true;
    case K::Garbage:
        // An identifier length of 127.
        frame = {0x0A, 0, 0, 0, 3, 0, 0, 0, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
        break;
    case K::Version2:
        frame = answer_frame(model_.handle(command));
        // Overwrites the word after the length with 2; everything else stays as encoded.
        put_u32_le(2, frame.data() + 4);
        break;
    case K::ShortLength:
        frame = {3, 0, 0, 0, 3, 0, 0};
        break;
    case K::Oversize:
        frame = {0xF0, 0xFF, 0xFF, 0xFF};
        break;
    case K::Request:
        frame = frame_of(envelope_of({Message::Request{{DaemonCommand::GetStatus{}}}}));
        break;
    }

    if (mode.kind == K::Double) {
        const Bytes once = frame;
        frame.insert(frame.end(), once.begin(), once.end());
    } else if (mode.kind == K::ExtraBytes) {
        frame.insert(frame.end(), {0xEE, 0xEE, 0xEE});
        // The length word counts everything after itself, so it now covers the three extra bytes:
        // a 50-byte frame becomes 53 bytes with length 49.
        put_u32_le(static_cast<std::uint32_t>(frame.size() - 4), frame.data());
    }

    if (mode.kind == K::Split) {
        asio::steady_timer pause(io_);
        // One byte per write with a 1 ms pause after each, so a 100-byte answer takes at least 100
        // ms to arrive.
        for (std::uint8_t byte : frame) {
            auto [error, written] =
                co_await asio::async_write(socket, asio::buffer(&byte, 1), use_tuple);
            if (error) {
                co_return false;
            }
            pause.expires_after(std::chrono::milliseconds(1));
            co_await pause.async_wait(use_tuple);
        }
        co_return true;
    }

    if (mode.kind == K::CloseAfter) {
        // With count 5 a 60-byte frame is cut to its first 5 bytes; a count above the frame size
        // sends it whole.
        frame.resize(std::min(frame.size(), mode.count));
    }
    auto [error, written] = co_await asio::async_write(socket, asio::buffer(frame), use_tuple);
    if (error) {
        co_return false;
    }
    if (mode.kind == K::CloseAfter) {
        // End the stream but keep reading, so the client sees the end rather than
        // a failed write; the connection goes when the client closes it.
        boost::system::error_code ignored;
        socket.shutdown(socket_type::shutdown_send, ignored);
        co_await drain(socket);
        co_return false;
    }
    co_return true;
}

} // namespace zuvo::fake_daemon
