/*
 * Checks that CommandArguments reads each kind of value from a JSON body and that every failure
 * names the key, the command and the reason. Each table case gives a body, the accessor to use and
 * the expected result, which read_as renders as text for comparison.
 */
#include "shell/src/lib/command_arguments.hpp"

#include <gtest/gtest.h>

namespace {

using zuvo::shell::CommandArguments;

enum class Kind { text, boolean, u16, u32, optional_text };

// name also becomes the test's name, so it must be unique and made only of letters, digits and
// underscores.
struct ArgumentCase {
    const char* name;
    const char* body;
    Kind kind;
    std::string expected; // the value read, or "error: " and the whole text
};

// Every accessor reads key "k". A value is rendered by to_text and a failure as "error: " plus its
// message, so values and errors compare as one string.
std::string read_as(const CommandArguments& args, Kind kind) {
    const auto show = [](const auto& result, auto to_text) -> std::string {
        return result ? to_text(*result) : "error: " + result.error();
    };
    switch (kind) {
    case Kind::text:
        return show(args.text("k"), [](const std::string& s) { return s; });
    case Kind::boolean:
        return show(args.boolean("k"), [](bool b) { return std::string(b ? "true" : "false"); });
    case Kind::u16:
        return show(args.u16("k"), [](std::uint16_t n) { return std::to_string(n); });
    case Kind::u32:
        return show(args.u32("k"), [](std::uint32_t n) { return std::to_string(n); });
    case Kind::optional_text:
        return show(args.optional_text("k"), [](const std::optional<std::string>& s) {
            // Quotes a present text, so an empty string, rendered as "", stays distinct from
            // absent.
            return s ? "\"" + *s + "\"" : std::string("absent");
        });
    }
    // Reached only for a value outside the five kinds.
    return {};
}

// Builds the full error text for key k of command cmd, as CommandArguments formats it.
std::string err(const char* reason) {
    return std::string("error: invalid args `k` for command `cmd`: ") + reason;
}

class CommandArgument : public testing::TestWithParam<ArgumentCase> {};

TEST_P(CommandArgument, ReadsTheValueOrNamesKeyCommandAndReason) {
    // The command name "cmd" is the same for every case, matching err.
    const CommandArguments args("cmd", appshell::JsonArgs{GetParam().body});
    EXPECT_EQ(read_as(args, GetParam().kind), GetParam().expected);
}

// The cases show the reader's rules. Keys match case-sensitively. A number written with a fraction
// or exponent is floating point even when whole (1e2 reads as 100.0, and 5.0 stays floating
// point), and so are -0 and values beyond 64 bits. A repeated key keeps its last value. null and a
// missing key count as absent for optional_text but are errors elsewhere. A body that is not an
// object, or not JSON, reports the key as missing.
INSTANTIATE_TEST_SUITE_P(
    Kinds, CommandArgument,
    testing::Values(ArgumentCase{"text", R"({"k":"hello"})", Kind::text, "hello"},
                    ArgumentCase{"text_missing", R"({"other":"x"})", Kind::text,
                                 err("command cmd missing required key k")},
                    ArgumentCase{"key_differs_in_case", R"({"K":"x"})", Kind::text,
                                 err("command cmd missing required key k")},
                    ArgumentCase{"text_number", R"({"k":5})", Kind::text,
                                 err("invalid type: integer `5`, expected a string")},
                    ArgumentCase{"bool_true", R"({"k":true})", Kind::boolean, "true"},
                    ArgumentCase{"bool_string", R"({"k":"false"})", Kind::boolean,
                                 err("invalid type: string \"false\", expected a boolean")},
                    ArgumentCase{"u16_max", R"({"k":65535})", Kind::u16, "65535"},
                    ArgumentCase{"u16_over", R"({"k":70000})", Kind::u16,
                                 err("invalid value: integer `70000`, expected u16")},
                    ArgumentCase{"u32_max", R"({"k":4294967295})", Kind::u32, "4294967295"},
                    ArgumentCase{"u32_over", R"({"k":4294967296})", Kind::u32,
                                 err("invalid value: integer `4294967296`, expected u32")},
                    ArgumentCase{"u32_negative", R"({"k":-1})", Kind::u32,
                                 err("invalid value: integer `-1`, expected u32")},
                    ArgumentCase{"u32_fraction", R"({"k":1.5})", Kind::u32,
                                 err("invalid type: floating point `1.5`, expected u32")},
                    ArgumentCase{"u16_exponent", R"({"k":1e2})", Kind::u16,
                                 err("invalid type: floating point `100.0`, expected u16")},
                    ArgumentCase{"u32_whole_fraction", R"({"k":5.0})", Kind::u32,
                                 err("invalid type: floating point `5.0`, expected u32")},
                    ArgumentCase{"u32_negative_zero", R"({"k":-0})", Kind::u32,
                                 err("invalid type: floating point `-0.0`, expected u32")},
                    ArgumentCase{"u32_beyond_u64", R"({"k":18446744073709551616})", Kind::u32,
                                 err("invalid type: floating point `18446744073709552000.0`, "
                                     "expected u32")},
                    ArgumentCase{"u16_zero", R"({"k":0})", Kind::u16, "0"},
                    ArgumentCase{"bool_null", R"({"k":null})", Kind::boolean,
                                 err("invalid type: null, expected a boolean")},
                    ArgumentCase{"text_empty", R"({"k":""})", Kind::text, ""},
                    ArgumentCase{"repeated_key_last_kept", R"({"k":1,"k":"x"})", Kind::text, "x"},
                    ArgumentCase{"u32_null", R"({"k":null})", Kind::u32,
                                 err("invalid type: null, expected u32")},
                    ArgumentCase{"optional_missing", R"({})", Kind::optional_text, "absent"},
                    ArgumentCase{"optional_null", R"({"k":null})", Kind::optional_text, "absent"},
                    ArgumentCase{"optional_empty_is_present", R"({"k":""})", Kind::optional_text,
                                 "\"\""},
                    ArgumentCase{"optional_number", R"({"k":1})", Kind::optional_text,
                                 err("invalid type: integer `1`, expected a string")},
                    ArgumentCase{"body_not_object", R"([1,2])", Kind::text,
                                 err("command cmd missing required key k")},
                    ArgumentCase{"body_not_json", R"(nope)", Kind::text,
                                 err("command cmd missing required key k")}),
    [](const auto& info) { return std::string(info.param.name); });

// A raw bytes payload has no keys, so reading any key fails with a message naming both the command
// and the key.
TEST(CommandArgumentPayload, BytesPayloadNamesCommandAndKey) {
    const CommandArguments args("tcp_ping", appshell::RawBytes{{1, 2, 3}});
    EXPECT_EQ(args.text("host").error(),
              "invalid args `host` for command `tcp_ping`: command tcp_ping expected a value for "
              "key host but the IPC call used a bytes payload");
}

} // namespace
