/*
 * Checks that js_string_literal quotes text, escapes quotes, backslashes, control characters,
 * U+2028 and U+2029, and passes other UTF-8 and </script> through unchanged.
 */
#include "appshell/gtk/bridge.hpp"

#include <gtest/gtest.h>

namespace {

TEST(JsStringLiteral, EscapesWhatCouldEndTheLiteralOrTheLine) {
    EXPECT_EQ(appshell::js_string_literal(R"({"a":"b\"c"})"), R"("{\"a\":\"b\\\"c\"}")");
    EXPECT_EQ(appshell::js_string_literal("a\nb\x01"), R"("a\u000ab\u0001")");
    EXPECT_EQ(appshell::js_string_literal("x\xE2\x80\xA8y\xE2\x80\xA9"), R"("x\u2028y\u2029")");
    EXPECT_EQ(appshell::js_string_literal("\xC3\xA4</script>"), "\"\xC3\xA4</script>\"");
}

} // namespace
