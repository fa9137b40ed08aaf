/*
 * Checks which proxy address proxy_for picks for the http and https schemes from an environment
 * held in a map and read through an EnvironmentReader that answers null for an absent name. Each
 * Case carries its own name, which PrintTo and the generated test names use, and the two answers
 * it expects, where an empty string means no proxy. Together the cases require that an upper-case
 * variable wins over its lower-case form, that https takes its own variables before the http ones
 * while http never looks at the https ones, that an empty value counts as unset, and that the
 * all-proxy variables are ignored.
 */
#include "shell/src/crash_reporting/proxy.hpp"

#include <gtest/gtest.h>
#include <map>

namespace zuvo::crash_reporting {
namespace {

struct Case {
    const char* name;
    std::map<std::string, std::string> environment;
    const char* http;
    const char* https;
    friend void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }
};

class Proxy : public ::testing::TestWithParam<Case> {};

TEST_P(Proxy, FollowsTheVariablesInTheirOrder) {
    const auto& environment = GetParam().environment;
    // The reader captures the case's map by reference and returns a pointer into a string that the
    // map owns, so the pointer stays valid for the whole test body.
    const EnvironmentReader read = [&](const char* name) -> const char* {
        const auto found = environment.find(name);
        return found == environment.end() ? nullptr : found->second.c_str();
    };
    EXPECT_EQ(proxy_for("http", read), GetParam().http);
    EXPECT_EQ(proxy_for("https", read), GetParam().https);
}

INSTANTIATE_TEST_SUITE_P(
    Variables, Proxy,
    ::testing::Values(
        Case{"None", {}, "", ""},
        Case{"UpperCaseHttp", {{"HTTP_PROXY", "http://a:1"}}, "http://a:1", "http://a:1"},
        Case{"LowerCaseHttp", {{"http_proxy", "http://b:2"}}, "http://b:2", "http://b:2"},
        Case{"UpperBeforeLower",
             {{"HTTP_PROXY", "http://a:1"}, {"http_proxy", "http://b:2"}},
             "http://a:1",
             "http://a:1"},
        Case{"HttpsOfItsOwn",
             {{"HTTP_PROXY", "http://a:1"}, {"https_proxy", "http://c:3"}},
             "http://a:1",
             "http://c:3"},
        Case{"UpperHttpsBeforeLower",
             {{"HTTPS_PROXY", "http://d:4"}, {"https_proxy", "http://c:3"}},
             "",
             "http://d:4"},
        Case{"EmptyCountsAsUnset",
             {{"HTTP_PROXY", ""}, {"http_proxy", "http://b:2"}, {"HTTPS_PROXY", ""}},
             "http://b:2",
             "http://b:2"},
        Case{"OthersAreNotConsulted",
             {{"ALL_PROXY", "http://e:5"}, {"all_proxy", "http://e:5"}},
             "",
             ""}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace zuvo::crash_reporting
