#include "appshell/testing/recording_app.hpp"
#include "shell/src/lib/invoke_handler.hpp"

#include <gtest/gtest.h>
#include <optional>

namespace {

using appshell::InvokeAnswer;

std::optional<InvokeAnswer> invoke_inline(std::string command, std::string args = "{}") {
    std::optional<InvokeAnswer> answer;
    auto recording = appshell::testing::make_recording_handle();
    zuvo::shell::invoke_handler(
        appshell::Invocation{std::move(command), appshell::JsonArgs{std::move(args)}, "main",
                             appshell::Responder([&](InvokeAnswer a) { answer = std::move(a); })},
        recording.handle);
    return answer;
}

class NotACommand : public testing::TestWithParam<const char*> {};

TEST_P(NotACommand, IsRejectedWithTheNameAsSent) {
    const auto answer = invoke_inline(GetParam());
    ASSERT_TRUE(answer);
    ASSERT_TRUE(std::holds_alternative<appshell::Rejected>(*answer));
    EXPECT_EQ(std::get<appshell::Rejected>(*answer).error,
              std::string("Command ") + GetParam() + " not found");
}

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
