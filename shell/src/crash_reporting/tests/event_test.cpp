#include "common/json/reader.hpp"
#include "shell/src/crash_reporting/event.hpp"
#include "tools/crash-sink/crash_sink.hpp"

#include <gtest/gtest.h>

namespace zuvo::crash_reporting {
namespace {

std::string text_at(const json::Value& object, std::string_view key) {
    const json::Value* value = object.find(key);
    return value != nullptr && value->if_string() ? *value->if_string() : "<absent>";
}

TEST(FatalEvent, CarriesTheFixedFieldsAndAFreshIdentifier) {
    auto first = make_fatal_event("Failed to create HTTP client: x", "zuvo@0.9.0", "production");
    auto second = make_fatal_event("again", "zuvo@0.9.0", "production");
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->event_id.size(), 32u);
    EXPECT_EQ(first->event_id.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(first->event_id[12], '4'); // version 4
    EXPECT_NE(first->event_id, second->event_id);

    auto parsed = json::parse_value(event_json(*first));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(text_at(*parsed, "event_id"), first->event_id);
    EXPECT_EQ(text_at(*parsed, "level"), "fatal");
    EXPECT_EQ(text_at(*parsed, "platform"), "native");
    EXPECT_EQ(text_at(*parsed, "release"), "zuvo@0.9.0");
    EXPECT_EQ(text_at(*parsed, "environment"), "production");
    ASSERT_NE(parsed->find("message"), nullptr);
    EXPECT_EQ(text_at(*parsed->find("message"), "formatted"), "Failed to create HTTP client: x");
    EXPECT_TRUE(text_at(*parsed, "timestamp").ends_with("+00:00"));
}

TEST(FatalEvent, EnvelopeHoldsTheEventAsItsOneItem) {
    // A message with line ends and quotes must not break the line-based form.
    auto event = make_fatal_event("line one\nline \"two\"\n", "zuvo@0.9.0", "production");
    ASSERT_TRUE(event);
    const std::string body = envelope(*event, std::chrono::system_clock::now());
    EXPECT_TRUE(body.ends_with("}\n"));

    auto parsed = crash_sink::parse_envelope(body);
    ASSERT_TRUE(parsed) << parsed.error();
    EXPECT_EQ(text_at(parsed->header, "event_id"), event->event_id);
    EXPECT_TRUE(text_at(parsed->header, "sent_at").ends_with("+00:00"));
    EXPECT_EQ(parsed->header.find("dsn"), nullptr);
    ASSERT_EQ(parsed->items.size(), 1u);
    EXPECT_EQ(text_at(parsed->items[0].header, "type"), "event");
    EXPECT_EQ(parsed->items[0].payload, event_json(*event));
}

} // namespace
} // namespace zuvo::crash_reporting
