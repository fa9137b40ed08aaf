/*
 * Runs parse_envelope over table-driven bodies and compares the payloads it splits out, in order,
 * with each case's list; cases marked as failures only check that the body is refused. Case names
 * feed both PrintTo and the test-name generator, so they must be unique and valid as test names.
 */
#include "tools/crash-sink/crash_sink.hpp"

#include <gtest/gtest.h>

namespace zuvo::crash_sink {
namespace {

struct Case {
    const char* name;
    std::string body;
    std::vector<std::string> payloads; // empty with `failure` set: refused
    bool failure = false;
    // Prints only the name, so a failing parameter shows its case rather than its raw body.
    friend void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }
};

class EnvelopeForm : public ::testing::TestWithParam<Case> {};

TEST_P(EnvelopeForm, ItemsAreSplitByLengthOrLineEnd) {
    auto envelope = parse_envelope(GetParam().body);
    if (GetParam().failure) {
        EXPECT_FALSE(envelope);
        return;
    }
    ASSERT_TRUE(envelope) << envelope.error();
    std::vector<std::string> payloads;
    for (const auto& item : envelope->items) {
        payloads.push_back(item.payload);
    }
    EXPECT_EQ(payloads, GetParam().payloads);
}

// "PayloadLongerThanItsLength" is refused because the byte after the counted payload "a" is "b",
// not a line feed; "LengthBeyondTheBody" asks for 50 bytes where only 3 remain.
INSTANTIATE_TEST_SUITE_P(
    Bodies, EnvelopeForm,
    ::testing::Values(
        Case{"HeaderOnly", "{\"event_id\":\"a\"}\n", {}},
        Case{"WithLength", "{}\n{\"type\":\"event\",\"length\":7}\n{\"a\":1}\n", {"{\"a\":1}"}},
        Case{"LengthCoversALineEnd", "{}\n{\"length\":3}\na\nb\n", {"a\nb"}},
        Case{"WithoutLength", "{}\n{\"type\":\"event\"}\n{\"a\":1}\n", {"{\"a\":1}"}},
        Case{"LastLineEndLeftOut", "{}\n{\"length\":2}\nab", {"ab"}},
        Case{"TwoItems", "{}\n{\"length\":1}\na\n{}\nbc\n", {"a", "bc"}},
        Case{"HeaderNotJson", "nope\n", {}, true},
        Case{"LengthBeyondTheBody", "{}\n{\"length\":50}\nab\n", {}, true},
        Case{"PayloadLongerThanItsLength", "{}\n{\"length\":1}\nab\n", {}, true}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace zuvo::crash_sink
