/*
 * Checks which event names is_valid_event_name accepts: letters and digits from any script plus
 * the marks used here (-, /, :, _). It also checks that a recording app handle refuses an invalid
 * name with an error and records no event.
 */
#include "appshell/core/event_name.hpp"
#include "appshell/testing/recording_app.hpp"

#include <gtest/gtest.h>

namespace {

struct NameCase {
    std::string name;
    bool valid;
};

class EventName : public testing::TestWithParam<NameCase> {};

TEST_P(EventName, AcceptsLettersDigitsAndFourMarks) {
    EXPECT_EQ(appshell::is_valid_event_name(GetParam().name), GetParam().valid) << GetParam().name;
}

// "\xFF" is invalid UTF-8, and space and dot are not among the accepted marks.
INSTANTIATE_TEST_SUITE_P(Names, EventName,
                         testing::Values(NameCase{"vpn-status-sync", true},
                                         NameCase{"ns/topic:event_1", true},
                                         NameCase{"ereignis-\xC3\xBC\xC3\x9F", true}, // üß
                                         NameCase{"\xD9\xA3", true}, // Arabic-Indic three
                                         NameCase{"with space", false}, NameCase{"dot.name", false},
                                         NameCase{"\xFF", false}));

TEST(EventName, RecordingAppRefusesAnInvalidNameAndSendsNothing) {
    auto [app, handle] = appshell::testing::make_recording_handle();
    auto result = handle.emit_event("bad name", "null");
    ASSERT_FALSE(result);
    // The error text repeats the rejected name after a fixed prefix.
    EXPECT_EQ(result.error(), "Invalid event name: bad name");
    EXPECT_TRUE(app->events().empty());
}

} // namespace
