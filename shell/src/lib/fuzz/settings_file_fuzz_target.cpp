// The machine-wide settings file: whatever the file holds, the answer is the one its rules
// give, written out here a second time with the pull parser; and neither white space after
// the value nor a byte-order mark before it can turn reporting off.

#include "common/fuzz/check.hpp"
#include "common/json/parser.hpp"
#include "common/json/utf8.hpp"
#include "shell/src/lib/settings_file.hpp"

#include <optional>
#include <string>

namespace {

using zuvo::fuzz::check;
namespace json = zuvo::json;

// The value of `crash_reporting` in a well-formed file (none when absent), or a failure.
std::optional<std::optional<bool>> switch_in(std::string_view text) {
    json::Parser p(text, json::ReadOptions{json::SkipDepth::counted});
    std::optional<bool> value;
    const auto first = p.peek_after_whitespace();
    if (first == '{') {
        if (!p.begin_object("a map")) {
            return std::nullopt;
        }
        for (;;) {
            auto key = p.next_key();
            if (!key) {
                return std::nullopt;
            }
            if (!*key) {
                break;
            }
            if (!p.colon()) {
                return std::nullopt;
            }
            if (**key != "crash_reporting") {
                if (!p.skip_value()) {
                    return std::nullopt;
                }
                continue;
            }
            auto flag = p.read_bool();
            if (value || !flag) {
                return std::nullopt;
            }
            value = *flag;
        }
        if (!p.end_object()) {
            return std::nullopt;
        }
    } else if (first == '[') {
        if (!p.begin_array("a sequence")) {
            return std::nullopt;
        }
        auto more = p.next_element();
        if (!more) {
            return std::nullopt;
        }
        if (*more) {
            auto flag = p.read_bool();
            if (!flag) {
                return std::nullopt;
            }
            value = *flag;
            more = p.next_element();
            if (!more || *more) {
                return std::nullopt;
            }
        }
        if (!p.end_array()) {
            return std::nullopt;
        }
    } else {
        return std::nullopt;
    }
    p.leave();
    if (!p.end()) {
        return std::nullopt;
    }
    return value;
}

bool expected_answer(std::string_view text) {
    if (!json::is_utf8(text)) {
        return true;
    }
    const auto found = switch_in(text);
    return !found || found->value_or(true);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = zuvo::fuzz::text_of(data, size);
    const bool allowed = zuvo::shell::crash_reporting_allowed(text);
    check(allowed == expected_answer(text), "the answer is the one the file's rules give");
    const std::string spaced = std::string(text) + " \r\n\t";
    check(zuvo::shell::crash_reporting_allowed(spaced) == allowed,
          "white space after the value changes nothing");
    check(zuvo::shell::crash_reporting_allowed("\xEF\xBB\xBF" + std::string(text)),
          "a byte-order mark keeps reporting on");
    return 0;
}
