#pragma once

#include "zuvo-transport/src/client/messages.hpp"

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

namespace zuvo::fake_daemon {

// The fake daemon's in-memory view of a tunnel: what a real daemon would
// remember between requests, without any networking.
class TunnelModel {
  public:
    struct Settings {
        std::string version = "0.9.0";
        // Log lines present at start, beside those the model writes itself.
        std::size_t initial_log_entries = 0;
        // A key pair from the start, as an installed daemon has one.
        bool keypair = false;
    };

    explicit TunnelModel(Settings settings);

    // Answers one request as a daemon would, changing the model.
    transport::DaemonResponse handle(const transport::DaemonCommand& command);

    // What a daemon restart loses: the tunnel goes down, and so do the connects and
    // disconnects not acted on yet; settings stay.
    void restart();

    // How long after answering a connect or disconnect the model acts on it, each in turn
    // as received; none: never. Zero, the default, acts at once.
    void set_act_after(std::optional<std::chrono::milliseconds> delay) { act_after_ = delay; }

    // The version reported from now on.
    void set_version(std::string version) { settings_.version = std::move(version); }

    // Changes whenever a log line is written: equal values mean equal logs.
    std::uint64_t log_generation() const { return log_generation_; }

    // One line for the control interface, e.g. "tunnel=up config=yes
    // crash_reporting=on allow_local_network=off dns_filters=ads,malware".
    std::string describe();

    // The configuration set last (see describe_config), or "none".
    std::string describe_config() const;

  private:
    transport::DaemonResponse status() const;
    void log(std::string level, std::string message);
    // Takes the tunnel up or down now, or once the set delay has passed.
    void move_tunnel(bool up);
    void move_tunnel_now(bool up);
    // Acts on the connects and disconnects whose time has come, in order.
    void act_on_due();

    Settings settings_;
    std::optional<transport::VpnConfig> config_;
    std::optional<std::chrono::system_clock::time_point> connected_since_;
    std::optional<transport::ResponseData::Keypair> keypair_;
    transport::DnsFilters dns_filters_;
    bool allow_local_network_ = false;
    bool crash_reporting_ = true;
    std::deque<transport::DaemonLogEntry> logs_;
    std::uint64_t log_generation_ = 0;
    std::optional<std::chrono::milliseconds> act_after_ = std::chrono::milliseconds(0);
    struct Move {
        std::chrono::steady_clock::time_point due;
        bool up;
    };
    std::deque<Move> moves_;
};

} // namespace zuvo::fake_daemon
