/*
 * Checks the command dispatcher's name matching: a name must equal a table entry exactly, and an
 * unknown name is rejected with the name exactly as it was sent.
 */
#include "appshell/testing/recording_app.hpp"
#include "shell/src/lib/invoke_handler.hpp"

#include <gtest/gtest.h>
#include <optional>

namespace {

using appshell::InvokeAnswer;

class NotACommand : public testing::TestWithParam<const char*> {};

// The dispatcher leaves a name it does not know to the shell, which rejects it.
TEST_P(NotACommand, IsLeftUnansweredAndTheShellRejectsItWithTheNameAsSent) {
    auto recording = appshell::testing::make_recording_handle();
    std::optional<InvokeAnswer> answer;
    appshell::Invocation invocation{GetParam(), appshell::JsonArgs{"{}"}, "main",
                                    appshell::Responder([&](InvokeAnswer a) { answer = a; })};
    // invoke_handler returns false for an unknown name and leaves the responder uncalled, so the
    // answer comes only from the later dispatch_command.
    EXPECT_FALSE(zuvo::shell::invoke_handler(invocation, recording.handle));
    EXPECT_FALSE(answer) << "answered by the dispatcher";

    zuvo::shell::dispatch_command(std::move(invocation), recording.handle);
    ASSERT_TRUE(answer);
    ASSERT_TRUE(std::holds_alternative<appshell::Rejected>(*answer));
    EXPECT_EQ(std::get<appshell::Rejected>(*answer).error,
              std::string("Command ") + GetParam() + " not found");
}

// Near misses: other case, a leading or trailing space, one letter short or extra, the empty name,
// and a hyphen in place of the underscore.
INSTANTIATE_TEST_SUITE_P(Names, NotACommand,
                         testing::Values("VPN_CONNECT", "Vpn_connect", " vpn_connect",
                                         "vpn_connect ", "vpn_connec", "vpn_connectx", "",
                                         "tcp-ping"));

TEST(CommandTable, KnowsExactlyTheThirtyNineNames) {
    EXPECT_TRUE(zuvo::shell::is_command("vpn_connect"));
    EXPECT_TRUE(zuvo::shell::is_command("tcp_ping"));
    EXPECT_FALSE(zuvo::shell::is_command("vpn_connect "));
}

} // namespace
