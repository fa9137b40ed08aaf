#include "tools/fake-daemon/command_text.hpp"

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
    return fmt::format("private_key=<{} bytes> public_key={} preshared_key=<{} bytes> endpoint={} "
                       "addresses={} allowed_ips={} dns={} mtu={} keepalive={}",
                       c.private_key.size(), c.public_key, c.preshared_key.size(),
                       to_string(c.endpoint), fmt::join(c.addresses, ","),
                       fmt::join(c.allowed_ips, ","), fmt::join(dns, ","), c.mtu,
                       c.keepalive ? std::to_string(*c.keepalive) : "none");
}

std::string describe_command(const DaemonCommand& command) {
    using D = DaemonCommand;
    return std::visit(
        []<typename C>(const C& c) -> std::string {
            if constexpr (std::is_same_v<C, D::SetConfig>) {
                return "SetConfig " + describe_config(c.config);
            } else if constexpr (std::is_same_v<C, D::Connect>) {
                return "Connect";
            } else if constexpr (std::is_same_v<C, D::Disconnect>) {
                return "Disconnect";
            } else if constexpr (std::is_same_v<C, D::GetStatus>) {
                return "GetStatus";
            } else if constexpr (std::is_same_v<C, D::GenerateKeypair>) {
                return "GenerateKeypair";
            } else if constexpr (std::is_same_v<C, D::GetPublicKey>) {
                return "GetPublicKey";
            } else if constexpr (std::is_same_v<C, D::GetLogs>) {
                return fmt::format("GetLogs count={}", c.count);
            } else if constexpr (std::is_same_v<C, D::Reserved7>) {
                return "Reserved7";
            } else if constexpr (std::is_same_v<C, D::Reserved8>) {
                return "Reserved8";
            } else if constexpr (std::is_same_v<C, D::SetCrashReporting>) {
                return fmt::format("SetCrashReporting enabled={}", c.enabled);
            } else if constexpr (std::is_same_v<C, D::GetVersion>) {
                return "GetVersion";
            } else if constexpr (std::is_same_v<C, D::GetDnsFilters>) {
                return "GetDnsFilters";
            } else if constexpr (std::is_same_v<C, D::SetDnsFilters>) {
                return "SetDnsFilters " + describe_filters(c.filters);
            } else if constexpr (std::is_same_v<C, D::GetAllowLocalNetwork>) {
                return "GetAllowLocalNetwork";
            } else {
                return fmt::format("SetAllowLocalNetwork allow={}", c.allow);
            }
        },
        command.value);
}

} // namespace zuvo::fake_daemon
