/*
 * Keeps the fake daemon's state in memory and answers each DaemonCommand from it. The state covers
 * the configuration, key pair, DNS filters, local network and crash reporting switches, a bounded
 * log, and whether the tunnel is up. Connect and Disconnect answer at once but move the tunnel by
 * act_after_: not at all when it is unset, at once when zero, otherwise through a timed queue.
 * act_on_due drains that queue before handle or describe reads the state. Status traffic is
 * computed from the time connected, not counted.
 */
#include "tools/fake-daemon/tunnel_model.hpp"

#include "common/util/base64.hpp"
#include "tools/fake-daemon/command_text.hpp"

#include <array>
#include <fmt/format.h>
#include <memory>
#include <openssl/evp.h>

namespace zuvo::fake_daemon {

namespace {

using namespace transport;

// Cap on the log lines kept; past it the oldest line is dropped for each new one.
constexpr std::size_t max_log_entries = 20'000;

// Whole seconds since the epoch, with the fraction dropped.
std::uint64_t unix_seconds(std::chrono::system_clock::time_point at) {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::seconds>(at.time_since_epoch()).count());
}

std::uint64_t unix_millis(std::chrono::system_clock::time_point at) {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count());
}

// A real X25519 key pair, base64 as tunnel keys are written.
std::optional<ResponseData::Keypair> generate_keypair() {
    // The unique_ptr frees the key on every return path.
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_Q_keygen(nullptr, nullptr, "X25519"), &EVP_PKEY_free);
    if (!key) {
        return std::nullopt;
    }
    std::array<std::uint8_t, 32> private_key{};
    std::array<std::uint8_t, 32> public_key{};
    // The sizes go in as buffer capacity and come back as the length written; X25519 raw keys are
    // 32 bytes.
    std::size_t private_size = private_key.size();
    std::size_t public_size = public_key.size();
    if (EVP_PKEY_get_raw_private_key(key.get(), private_key.data(), &private_size) != 1 ||
        EVP_PKEY_get_raw_public_key(key.get(), public_key.data(), &public_size) != 1) {
        return std::nullopt;
    }
    return ResponseData::Keypair{base64_encode(private_key), base64_encode(public_key)};
}

DaemonResponse ok() {
    return {DaemonResponse::Ok{}};
}
DaemonResponse ok(ResponseData data) {
    return {DaemonResponse::Ok{std::move(data)}};
}
DaemonResponse refuse(std::string message) {
    return {DaemonResponse::Err{std::move(message)}};
}

} // namespace

// Filler lines are logged before the start line, so a daemon started with N earlier entries holds
// N+1 lines (up to the cap), the newest being the start line.
TunnelModel::TunnelModel(Settings settings) : settings_(std::move(settings)) {
    for (std::size_t i = 0; i < settings_.initial_log_entries; ++i) {
        log("INFO", fmt::format("earlier entry {}", i));
    }
    if (settings_.keypair) {
        keypair_ = generate_keypair();
    }
    log("INFO", fmt::format("daemon {} started", settings_.version));
}

void TunnelModel::log(std::string level, std::string message) {
    // Bumped for every line, including one that pushes the oldest out, so it keeps rising even
    // when the log is full.
    ++log_generation_;
    if (logs_.size() == max_log_entries) {
        logs_.pop_front();
    }
    logs_.push_back({unix_millis(std::chrono::system_clock::now()), std::move(level), "zuvo_daemon",
                     std::move(message)});
}

// Drops the tunnel and every queued move, so a connect still pending never comes up. The
// configuration, key pair and switches stay.
void TunnelModel::restart() {
    connected_since_.reset();
    moves_.clear();
    log("INFO", "daemon restarted");
}

void TunnelModel::move_tunnel(bool up) {
    if (!act_after_) {
        return;
    }
    // Zero acts at once. Any other delay queues the move with its due time on the steady clock, so
    // changes to the wall clock do not shift it.
    if (*act_after_ == std::chrono::milliseconds(0)) {
        move_tunnel_now(up);
        return;
    }
    moves_.push_back({std::chrono::steady_clock::now() + *act_after_, up});
}

void TunnelModel::move_tunnel_now(bool up) {
    // Only a change is applied and logged: a connect while up or a disconnect while down changes
    // nothing.
    if (up && !connected_since_) {
        connected_since_ = std::chrono::system_clock::now();
        log("INFO", "tunnel up");
    } else if (!up && connected_since_) {
        connected_since_.reset();
        log("INFO", "tunnel down");
    }
}

void TunnelModel::act_on_due() {
    const auto now = std::chrono::steady_clock::now();
    // Moves are applied in the order received, and the loop stops at the first one not yet due.
    while (!moves_.empty() && moves_.front().due <= now) {
        move_tunnel_now(moves_.front().up);
        moves_.pop_front();
    }
}

std::string TunnelModel::describe() {
    act_on_due();
    std::string filters;
    const std::pair<bool, const char*> switches[] = {
        {dns_filters_.ads, "ads"},           {dns_filters_.trackers, "trackers"},
        {dns_filters_.malware, "malware"},   {dns_filters_.adult, "adult"},
        {dns_filters_.gambling, "gambling"}, {dns_filters_.social, "social"}};
    // Names are joined with commas in a fixed order, e.g. malware and social on gives
    // "malware,social". With none on, "none" is shown.
    for (const auto& [on, name] : switches) {
        if (on) {
            filters += filters.empty() ? name : fmt::format(",{}", name);
        }
    }
    return fmt::format("tunnel={} config={} crash_reporting={} allow_local_network={} "
                       "dns_filters={}",
                       connected_since_ ? "up" : "down", config_ ? "yes" : "no",
                       crash_reporting_ ? "on" : "off", allow_local_network_ ? "on" : "off",
                       filters.empty() ? "none" : filters);
}

std::string TunnelModel::describe_config() const {
    return config_ ? fake_daemon::describe_config(*config_) : "none";
}

DaemonResponse TunnelModel::status() const {
    DaemonStatus status;
    if (!connected_since_) {
        status.state = {ConnectionState::Disconnected{}};
        return ok({ResponseData::Status{status}});
    }
    // Traffic grows with the time connected: 100 kB/s up, 1 MB/s down.
    const auto now = std::chrono::system_clock::now();
    // Seconds connected, taken from whole-second timestamps.
    const auto seconds = unix_seconds(now) - unix_seconds(*connected_since_);
    status.state = {ConnectionState::Connected{}};
    status.connected_at = unix_seconds(*connected_since_);
    // The tunnel only comes up through Connect, which refuses without a configuration, and nothing
    // clears config_, so config_ is set here.
    status.endpoint = config_->endpoint;
    // Worked example for 250 s connected: the last handshake was 10 s ago (250 % 120),
    // handshake_count is 3, tx is 25000148 and rx is 250000092.
    status.last_handshake = unix_seconds(now) - seconds % 120;
    status.tx_bytes = 100'000 * seconds + 148;
    status.rx_bytes = 1'000'000 * seconds + 92;
    status.tx_bandwidth = 100'000;
    status.rx_bandwidth = 1'000'000;
    status.handshake_count = static_cast<std::uint32_t>(1 + seconds / 120);
    status.time_since_last_handshake_secs = seconds % 120;
    status.estimated_rtt_ms = 24;
    status.packet_loss_ratio = 0.0;
    status.connection_duration_secs = seconds;
    return ok({ResponseData::Status{status}});
}

DaemonResponse TunnelModel::handle(const DaemonCommand& command) {
    using D = DaemonCommand;
    // Due moves are applied first, so a GetStatus sent just after the delay sees the new state.
    act_on_due();
    return std::visit(
        [&]<typename C>(const C& c) -> DaemonResponse {
            if constexpr (std::is_same_v<C, D::SetConfig>) {
                config_ = c.config;
                log("INFO", fmt::format("configuration set for {}", to_string(c.config.endpoint)));
                return ok();
            } else if constexpr (std::is_same_v<C, D::Connect>) {
                // The configuration is checked when the request arrives; the move itself may come
                // later.
                if (!config_) {
                    return refuse("No configuration set");
                }
                move_tunnel(true);
                return ok();
            } else if constexpr (std::is_same_v<C, D::Disconnect>) {
                move_tunnel(false);
                return ok();
            } else if constexpr (std::is_same_v<C, D::GetStatus>) {
                return status();
            } else if constexpr (std::is_same_v<C, D::GenerateKeypair>) {
                // A failed generation also clears any earlier key pair, since keypair_ takes the
                // nullopt.
                keypair_ = generate_keypair();
                if (!keypair_) {
                    return refuse("Key generation failed");
                }
                return ok({*keypair_});
            } else if constexpr (std::is_same_v<C, D::GetPublicKey>) {
                if (!keypair_) {
                    return refuse("No key pair generated");
                }
                return ok({ResponseData::PublicKey{keypair_->public_key}});
            } else if constexpr (std::is_same_v<C, D::GetLogs>) {
                // Returns the newest count lines, oldest first. A count beyond the log gives all
                // lines, and 0 gives none.
                const auto count = std::min<std::size_t>(c.count, logs_.size());
                ResponseData::Logs logs;
                logs.entries.assign(logs_.end() - static_cast<std::ptrdiff_t>(count), logs_.end());
                return ok({std::move(logs)});
            } else if constexpr (std::is_same_v<C, D::SetCrashReporting>) {
                crash_reporting_ = c.enabled;
                return ok();
            } else if constexpr (std::is_same_v<C, D::GetVersion>) {
                return ok({ResponseData::Version{settings_.version}});
            } else if constexpr (std::is_same_v<C, D::GetDnsFilters>) {
                return ok({ResponseData::DnsFilters{dns_filters_}});
            } else if constexpr (std::is_same_v<C, D::SetDnsFilters>) {
                dns_filters_ = c.filters;
                return ok();
            } else if constexpr (std::is_same_v<C, D::GetAllowLocalNetwork>) {
                return ok({ResponseData::AllowLocalNetwork{allow_local_network_}});
            } else if constexpr (std::is_same_v<C, D::SetAllowLocalNetwork>) {
                allow_local_network_ = c.allow;
                return ok();
            } else {
                return refuse("Unsupported command");
            }
        },
        command.value);
}

} // namespace zuvo::fake_daemon
