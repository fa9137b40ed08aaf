#include "appshell/plugins/http/fetch_answer.hpp"

#include <gtest/gtest.h>

namespace appshell {
namespace {

struct TextCase {
    std::string bytes;
    std::string text;
};

class Utf8Lossy : public ::testing::TestWithParam<TextCase> {};

TEST_P(Utf8Lossy, ReplacesEachBrokenSequenceOnce) {
    EXPECT_EQ(utf8_lossy(GetParam().bytes), GetParam().text);
}

const std::string fffd = "\xEF\xBF\xBD";

INSTANTIATE_TEST_SUITE_P(
    Table, Utf8Lossy,
    ::testing::Values(TextCase{"plain", "plain"},
                      TextCase{"gr\xC3\xBC\xC3\x9F", "gr\xC3\xBC\xC3\x9F"},
                      TextCase{"\xE2\x82\xAC\xF0\x9F\x98\x80", "\xE2\x82\xAC\xF0\x9F\x98\x80"},
                      // a lone continuation, a byte that never leads
                      TextCase{"a\x80z", "a" + fffd + "z"}, TextCase{"\xFF", fffd},
                      // cut short: one replacement for what was there
                      TextCase{"\xE2\x82", fffd}, TextCase{"\xF0\x9F\x98z", fffd + "z"},
                      // overlong forms, surrogates, beyond U+10FFFF
                      TextCase{"\xC0\xAF", fffd + fffd},
                      TextCase{"\xE0\x80\xAF", fffd + fffd + fffd},
                      TextCase{"\xED\xA0\x80", fffd + fffd + fffd},
                      TextCase{"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},
                      // the byte that broke a sequence starts the next one
                      TextCase{"\xE2\xC3\xBC", fffd + "\xC3\xBC"}));

} // namespace
} // namespace appshell
