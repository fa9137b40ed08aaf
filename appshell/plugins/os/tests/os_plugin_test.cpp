/*
 * Drives the "os" plugin through fresh instances and checks its answers as parsed JSON. The fixed
 * Windows answers are checked per command. version and hostname are compared with uname and
 * gethostname called directly, and arch with the machine name or os_arch. Locale cases set all
 * three variables before calling both os_locale and the plugin, so the two must agree. An unknown
 * command must be rejected by name.
 */
#include "appshell/plugins/os/os_plugin.hpp"
#include "appshell/testing/environment.hpp"
#include "appshell/testing/recording_app.hpp"

#include <boost/json.hpp>
#include <climits>
#include <gtest/gtest.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace {

using namespace appshell;

// The answer the plugin gave, caught by the responder.
std::optional<InvokeAnswer> call(std::string_view command) {
    // Filled in by reference; this works only because the os plugin answers before invoke returns,
    // and it stays nullopt otherwise.
    std::optional<InvokeAnswer> answer;
    auto plugin = make_os_plugin();
    const auto app = appshell::testing::make_recording_handle();
    plugin->invoke(command,
                   Invocation{std::string("plugin:os|") + std::string(command), JsonArgs{"{}"},
                              "main", Responder([&](InvokeAnswer a) { answer = std::move(a); })},
                   app.handle);
    return answer;
}

boost::json::value resolved(std::string_view command) {
    const auto answer = call(command);
    EXPECT_TRUE(answer && std::holds_alternative<Resolved>(*answer)) << command;
    if (!answer || !std::holds_alternative<Resolved>(*answer)) {
        return nullptr;
    }
    // Parsed, so comparisons are between values: the text "\"windows\"" equals
    // boost::json::value("windows").
    return boost::json::parse(std::get<Resolved>(*answer).json);
}

struct Fixed {
    const char* command;
    const char* value;
};

class WindowsFacts : public ::testing::TestWithParam<Fixed> {};

// Fixed regardless of the machine running the test.
TEST_P(WindowsFacts, AnswerAsOnTheProductsTarget) {
    EXPECT_EQ(resolved(GetParam().command), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(Os, WindowsFacts,
                         ::testing::Values(Fixed{"platform", "windows"}, Fixed{"family", "windows"},
                                           Fixed{"os_type", "windows"},
                                           Fixed{"exe_extension", "exe"}));

TEST(MachineFacts, ArchVersionAndHostNameAreTheMachines) {
    utsname names{};
    ASSERT_EQ(uname(&names), 0);
    EXPECT_EQ(resolved("version"), boost::json::value(names.release));
    char host[HOST_NAME_MAX + 1] = {};
    ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
    EXPECT_EQ(resolved("hostname"), boost::json::value(host));
    const std::string machine = names.machine;
    // On these two machines the name passes through unchanged; on any machine arch must equal
    // os_arch().
    if (machine == "x86_64" || machine == "aarch64") {
        EXPECT_EQ(resolved("arch"), boost::json::value(machine));
    }
    EXPECT_EQ(resolved("arch"), boost::json::value(os_arch()));
}

struct LocaleCase {
    const char* lc_all;
    const char* lc_messages;
    const char* lang;
    std::optional<std::string> tag;
};

class Locale : public ::testing::TestWithParam<LocaleCase> {};

TEST_P(Locale, IsALanguageTagFromTheFirstVariableSet) {
    // All three are written for every case, null ones included, so no case inherits an earlier
    // case's environment.
    appshell::testing::set_or_unset_env("LC_ALL", GetParam().lc_all);
    appshell::testing::set_or_unset_env("LC_MESSAGES", GetParam().lc_messages);
    appshell::testing::set_or_unset_env("LANG", GetParam().lang);
    EXPECT_EQ(os_locale(), GetParam().tag);
    const auto answer = resolved("locale");
    if (GetParam().tag) {
        EXPECT_EQ(answer, boost::json::value(*GetParam().tag));
    } else {
        EXPECT_TRUE(answer.is_null());
    }
}

// An empty LC_ALL is skipped, so LANG "fr" decides. LC_ALL "x" decides alone, and its single
// letter makes no tag, so de_DE is never reached. "C.UTF-8" is cut to "C".
INSTANTIATE_TEST_SUITE_P(Environment, Locale,
                         ::testing::Values(LocaleCase{nullptr, nullptr, "de_DE.UTF-8", "de-DE"},
                                           LocaleCase{nullptr, "tr_TR", "de_DE.UTF-8", "tr-TR"},
                                           LocaleCase{"en_US.UTF-8@euro", "tr_TR", "de_DE",
                                                      "en-US"},
                                           LocaleCase{"", nullptr, "fr", "fr"},
                                           LocaleCase{nullptr, nullptr, "C.UTF-8", std::nullopt},
                                           LocaleCase{nullptr, nullptr, "POSIX", std::nullopt},
                                           // Names that make no language tag the page can use.
                                           LocaleCase{nullptr, nullptr, "_", std::nullopt},
                                           LocaleCase{nullptr, nullptr, "de__DE", std::nullopt},
                                           LocaleCase{nullptr, nullptr, "en US", std::nullopt},
                                           LocaleCase{"x", "de_DE", nullptr, std::nullopt},
                                           LocaleCase{nullptr, nullptr, nullptr, std::nullopt}));

// Rejected with the full command name in the message.
TEST(Commands, UnknownCommandIsRefusedByName) {
    const auto answer = call("reboot");
    ASSERT_TRUE(answer && std::holds_alternative<Rejected>(*answer));
    EXPECT_EQ(std::get<Rejected>(*answer).error, "Command plugin:os|reboot not found");
}

} // namespace
