/*
 * Pins the exact text of the state file and of the status object: the state as an indented object
 * of six keys in a fixed order, the status as one compact line, each with JSON string escapes.
 */
#include "shell/src/ota/ota_state.hpp"
#include "shell/src/ota/ota_status.hpp"

#include <gtest/gtest.h>

namespace zuvo::ota {
namespace {

TEST(StateFile, AnEmptyStateIsSevenLinesOfNullsWithoutATrailingLineEnd) {
    // Keys come in this order, two spaces in, with a colon and a space after each key, a null for
    // each empty field, and the text ends at the closing brace.
    EXPECT_EQ(ota_state_to_json({}), "{\n"
                                     "  \"activeBundleHash\": null,\n"
                                     "  \"pendingBundleHash\": null,\n"
                                     "  \"activeVersion\": null,\n"
                                     "  \"pendingVersion\": null,\n"
                                     "  \"runtimeVersion\": null,\n"
                                     "  \"binaryVersion\": null\n"
                                     "}");
}

TEST(StateFile, TextsAreEscapedAsJsonStrings) {
    OtaState state;
    state.active_bundle_hash = "ab12";
    state.active_version = "1.0 \"beta\"\n\\x";
    state.pending_version = std::string("\b\f\r\t\x01\x1f", 6);
    state.runtime_version = "8";
    state.binary_version = "0.9.0 \xc3\xa9";
    EXPECT_EQ(ota_state_to_json(state), "{\n"
                                        "  \"activeBundleHash\": \"ab12\",\n"
                                        "  \"pendingBundleHash\": null,\n"
                                        "  \"activeVersion\": \"1.0 \\\"beta\\\"\\n\\\\x\",\n"
                                        "  \"pendingVersion\": \"\\b\\f\\r\\t\\u0001\\u001f\",\n"
                                        "  \"runtimeVersion\": \"8\",\n"
                                        "  \"binaryVersion\": \"0.9.0 \xc3\xa9\"\n"
                                        "}");
}

TEST(StatusJson, IsOneCompactObjectWithEveryKeyInOrder) {
    EXPECT_EQ(ota_status_to_json({}),
              "{\"hasUpdate\":false,\"hasPending\":false,\"activeVersion\":null,"
              "\"currentBundleHash\":null,\"pendingVersion\":null,\"pendingBundleHash\":null,"
              "\"releaseNotes\":null}");
    // Fields go in by position, in the order the keys are written; the quotes in the notes come
    // out escaped.
    const OtaStatus full{true, true, "1", "aa", "2", "bb", "notes \"x\""};
    EXPECT_EQ(ota_status_to_json(full),
              "{\"hasUpdate\":true,\"hasPending\":true,\"activeVersion\":\"1\","
              "\"currentBundleHash\":\"aa\",\"pendingVersion\":\"2\",\"pendingBundleHash\":\"bb\","
              "\"releaseNotes\":\"notes \\\"x\\\"\"}");
}

} // namespace
} // namespace zuvo::ota
