/*
 * Drives CommandArguments through a table of JSON bodies. Each case builds arguments for command
 * "cmd", reads key "k" with one of the typed getters and compares the rendered result, so
 * successes and error texts are checked alike. Further tests cover a raw-bytes payload, which the
 * getters refuse with an error naming command and key, and AnyValueReader, which returns the value
 * unconverted.
 */
#include "appshell/core/command_arguments.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace {

using appshell::CommandArguments;

// An object argument read by a json record.
struct Options {
    // The record's field also defaults to false, so an empty object reads as not recursive.
    bool recursive = false;
};

// Found through the record_tag argument; it describes Options to the JSON reader as a record named
// "Options" whose "recursive" field may be absent. The table shows that unknown fields are ignored
// and that a non-object value is refused as "expected struct Options".
auto json_record(zuvo::json::record_tag<Options>) {
    return zuvo::json::record<Options>(
        "Options", zuvo::json::field("recursive", &Options::recursive).with_default(false));
}

// Selects which CommandArguments getter read_as calls; each enumerator has its own case in the
// switch there.
enum class Kind { text, boolean, u16, u32, optional_text, u64, i32, number, optional_options };

struct ArgumentCase {
    const char* name;
    const char* body;
    Kind kind;
    // Compared whole, so every failing case also checks the error's prefix naming key and command.
    std::string expected; // the value read, or "error: " and the whole text
};

// Calls the getter matching kind on key "k" and renders the result as text, so the table compares
// values and errors as one string; a new Kind needs a case here too.
std::string read_as(const CommandArguments& args, Kind kind) {
    // Passes a success through to_text and turns a failure into "error: " plus its full text;
    // result.error() is read only when result holds no value.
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
            // Quotes a present text so an empty string ("\"\"") stays apart from a missing or null
            // key ("absent").
            return s ? "\"" + *s + "\"" : std::string("absent");
        });
    case Kind::u64:
        return show(args.u64("k"), [](std::uint64_t n) { return std::to_string(n); });
    case Kind::i32:
        return show(args.i32("k"), [](std::int32_t n) { return std::to_string(n); });
    case Kind::number:
        // fmt's "{}" prints the shortest form that reads back as the same double, so 3 prints "3"
        // and -1.5 prints "-1.5", as the number cases expect.
        return show(args.number("k"), [](double n) { return fmt::format("{}", n); });
    case Kind::optional_options:
        return show(args.read_optional("k", zuvo::json::RecordReader<Options>{}),
                    [](const std::optional<Options>& o) {
                        return !o ? std::string("absent")
                                  : std::string(o->recursive ? "recursive" : "not recursive");
                    });
    }
    // Reached only for a value outside the Kind enumerators; the empty text then fails the
    // comparison.
    return {};
}

// Builds the expected failure text as the reader's reason behind a prefix naming key k and command
// cmd; for example, err("x") gives "error: invalid args `k` for command `cmd`: x".
std::string err(const char* reason) {
    return std::string("error: invalid args `k` for command `cmd`: ") + reason;
}

class CommandArgument : public testing::TestWithParam<ArgumentCase> {};

// The body goes in as a JsonArgs payload under command "cmd"; the case's kind picks the getter,
// and expected is the rendered outcome.
TEST_P(CommandArgument, ReadsTheValueOrNamesKeyCommandAndReason) {
    const CommandArguments args("cmd", appshell::JsonArgs{GetParam().body});
    EXPECT_EQ(read_as(args, GetParam().kind), GetParam().expected);
}

// The table pins down these rules: integer getters refuse any number written with a fraction or
// exponent, even 5.0, 1e2 (shown as 100.0) and -0. A literal past u64's range is read as a float,
// and a repeated key keeps its last value. A body that is not an object reports the key as
// missing. A lone surrogate fails the read even under another key, so the whole body is parsed.
// The last argument names each test after its case.
INSTANTIATE_TEST_SUITE_P(
    Kinds, CommandArgument,
    testing::Values(
        ArgumentCase{"text", R"({"k":"hello"})", Kind::text, "hello"},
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
        ArgumentCase{"optional_empty_is_present", R"({"k":""})", Kind::optional_text, "\"\""},
        ArgumentCase{"optional_number", R"({"k":1})", Kind::optional_text,
                     err("invalid type: integer `1`, expected a string")},
        ArgumentCase{"body_not_object", R"([1,2])", Kind::text,
                     err("command cmd missing required key k")},
        ArgumentCase{"body_not_json", R"(nope)", Kind::text,
                     err("expected ident at line 1 column 2")},
        // What JSON.stringify makes of a string holding half a surrogate pair.
        ArgumentCase{"lone_trailing_surrogate", R"({"k":"a\udc00"})", Kind::text,
                     err("lone leading surrogate in hex escape at line 1 column 13")},
        ArgumentCase{"lone_leading_surrogate_elsewhere", R"({"k":"x","other":"\ud800"})",
                     Kind::text, err("unexpected end of hex escape at line 1 column 25")},
        ArgumentCase{"lone_leading_surrogate_optional", R"({"other":"\ud800"})",
                     Kind::optional_text, err("unexpected end of hex escape at line 1 column 17")},
        ArgumentCase{"u64_max", R"({"k":18446744073709551615})", Kind::u64, "18446744073709551615"},
        ArgumentCase{"u64_negative", R"({"k":-1})", Kind::u64,
                     err("invalid value: integer `-1`, expected u64")},
        ArgumentCase{"u64_missing", R"({})", Kind::u64, err("command cmd missing required key k")},
        ArgumentCase{"i32_min", R"({"k":-2147483648})", Kind::i32, "-2147483648"},
        ArgumentCase{"i32_max", R"({"k":2147483647})", Kind::i32, "2147483647"},
        ArgumentCase{"i32_over", R"({"k":2147483648})", Kind::i32,
                     err("invalid value: integer `2147483648`, expected i32")},
        ArgumentCase{"i32_under", R"({"k":-2147483649})", Kind::i32,
                     err("invalid value: integer `-2147483649`, expected i32")},
        ArgumentCase{"i32_fraction", R"({"k":-1.5})", Kind::i32,
                     err("invalid type: floating point `-1.5`, expected i32")},
        ArgumentCase{"i32_string", R"({"k":"1"})", Kind::i32,
                     err("invalid type: string \"1\", expected i32")},
        ArgumentCase{"number_fraction", R"({"k":-1.5})", Kind::number, "-1.5"},
        ArgumentCase{"number_whole", R"({"k":3})", Kind::number, "3"},
        ArgumentCase{"number_negative_whole", R"({"k":-3})", Kind::number, "-3"},
        ArgumentCase{"number_string", R"({"k":"3"})", Kind::number,
                     err("invalid type: string \"3\", expected f64")},
        ArgumentCase{"number_null", R"({"k":null})", Kind::number,
                     err("invalid type: null, expected f64")},
        ArgumentCase{"options_missing", R"({})", Kind::optional_options, "absent"},
        ArgumentCase{"options_null", R"({"k":null})", Kind::optional_options, "absent"},
        ArgumentCase{"options_empty_takes_defaults", R"({"k":{}})", Kind::optional_options,
                     "not recursive"},
        ArgumentCase{"options_given", R"({"k":{"recursive":true,"other":1}})",
                     Kind::optional_options, "recursive"},
        ArgumentCase{"options_wrong_field", R"({"k":{"recursive":1}})", Kind::optional_options,
                     err("invalid type: integer `1`, expected a boolean")},
        ArgumentCase{"options_not_object", R"({"k":"x"})", Kind::optional_options,
                     err("invalid type: string \"x\", expected struct Options")}),
    [](const auto& info) { return std::string(info.param.name); });

// A RawBytes payload has no keys, so a required read fails with a reason naming command tcp_ping,
// key host and the bytes payload.
TEST(CommandArgumentPayload, BytesPayloadNamesCommandAndKey) {
    const CommandArguments args("tcp_ping", appshell::RawBytes{{1, 2, 3}});
    EXPECT_EQ(args.text("host").error(),
              "invalid args `host` for command `tcp_ping`: command tcp_ping expected a value for "
              "key host but the IPC call used a bytes payload");
}

// Optional getters do not take a bytes payload as an absent key; both report it as an error.
TEST(CommandArgumentPayload, BytesPayloadRefusesOptionalKeysToo) {
    const CommandArguments args("notify", appshell::RawBytes{{1}});
    EXPECT_EQ(args.optional_text("body").error(),
              "invalid args `body` for command `notify`: command notify expected a value for key "
              "body but the IPC call used a bytes payload");
    EXPECT_EQ(args.read_optional("options", zuvo::json::RecordReader<Options>{}).error(),
              "invalid args `options` for command `notify`: command notify expected a value for "
              "key options but the IPC call used a bytes payload");
}

// AnyValueReader returns the value under the key as a zuvo::json::Value, keeping the nested
// object, array and null as given.
TEST(CommandArgumentValue, AnyValueIsTakenAsItStands) {
    const CommandArguments args("emit", appshell::JsonArgs{R"({"payload":{"b":[1,-2.5,null]}})"});
    auto payload = args.read("payload", appshell::AnyValueReader{});
    ASSERT_TRUE(payload);
    EXPECT_EQ(*payload,
              zuvo::json::Value(zuvo::json::Object{{"b", zuvo::json::Array{1, -2.5, nullptr}}}));
}

} // namespace
