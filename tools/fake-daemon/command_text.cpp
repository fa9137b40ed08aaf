/*
 * Turns daemon commands and VPN configurations into one-line key=value texts. describe_command
 * visits the command's variant and adds fields for the alternatives that carry them, and only the
 * kind name for the rest. describe_config prints the sizes of the private and preshared keys, not
 * their contents.
 */
#include "tools/fake-daemon/command_text.hpp"

#include "tools/fake-daemon/request_log.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace zuvo::fake_daemon {

namespace {

using namespace transport;

std::string describe_filters(const DnsFilters& f) {
    return fmt::format("ads={} trackers={} malware={} adult={} gambling={} social={}", f.ads,
                       f.trackers, f.malware, f.adult, f.gambling, f.social);
}

} // namespace

std::string describe_config(const VpnConfig& c) {
    std::vector<std::string> dns;
    for (const auto& server : c.dns) {
        dns.push_back(to_string(server));
    }
    // keepalive prints as "none" when unset. Lists are joined with commas and no spaces, so an
    // empty list leaves nothing after its "=".
    return fmt::format("private_key=<{} bytes> public_key={} preshared_key=<{} bytes> endpoint={} "
                       "addresses={} allowed_ips={} dns={} mtu={} keepalive={}",
                       c.private_key.size(), c.public_key, c.preshared_key.size(),
                       to_string(c.endpoint), fmt::join(c.addresses, ","),
                       fmt::join(c.allowed_ips, ","), fmt::join(dns, ","), c.mtu,
                       c.keepalive ? std::to_string(*c.keepalive) : "none");
}

std::string describe_command(const DaemonCommand& command) {
    using D = DaemonCommand;
    const std::string kind(command_kind(command));
    return std::visit(
        [&]<typename C>(const C& c) -> std::string {
            if constexpr (std::is_same_v<C, D::SetConfig>) {
                return kind + " " + describe_config(c.config);
            } else if constexpr (std::is_same_v<C, D::GetLogs>) {
                return fmt::format("{} count={}", kind, c.count);
            } else if constexpr (std::is_same_v<C, D::SetCrashReporting>) {
                return fmt::format("{} enabled={}", kind, c.enabled);
            } else if constexpr (std::is_same_v<C, D::SetDnsFilters>) {
                return kind + " " + describe_filters(c.filters);
            } else if constexpr (std::is_same_v<C, D::SetAllowLocalNetwork>) {
                return fmt::format("{} allow={}", kind, c.allow);
            } else {
                return kind;
            }
        },
        command.value);
}

} // namespace zuvo::fake_daemon
