#pragma once

#include "zuvo-transport/src/client/messages.hpp"

#include <string>

namespace zuvo::fake_daemon {

// One line naming a request and its fields, for the control interface, e.g.
// "GetLogs count=300". Keys are shown by length only.
std::string describe_command(const transport::DaemonCommand& command);

// A tunnel configuration as "private_key=<0 bytes> public_key=... endpoint=...":
// the public key in full, the private and preshared keys by length only.
std::string describe_config(const transport::VpnConfig& config);

} // namespace zuvo::fake_daemon
