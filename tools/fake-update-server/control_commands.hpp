// The fake update server's control commands, as its control socket takes them: one
// command per line, one answer each, "ok", "ok VALUE" or "error: TEXT"; "log" alone
// answers "ok N" and then N lines. control_help lists the commands.
#pragma once

#include "tools/control-socket/line_server.hpp"
#include "tools/fake-update-server/fake_update_server.hpp"

#include <string_view>

namespace zuvo::fake_update {

extern const std::string_view control_help;

// Runs one control command on the server; "quit" asks the program to end.
control_socket::Answer execute_control(FakeUpdateServer& server, std::string_view line);

} // namespace zuvo::fake_update
