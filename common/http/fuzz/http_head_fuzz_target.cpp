// The HTTP client's reading of a response head, fed the lines that curl would hand over for
// the input as the server's bytes (split at line feeds; curl ends the exchange at a NUL or
// at a status line without a three-digit code). Every field read has a token for a name and a
// value that holds no line break or NUL and no blank at either end, and comes from a line of
// the head it belongs to; the fields write back as a head that reads equal; the head is
// complete exactly when a head ended that curl does not pass over (an interim answer, or a
// redirect whose Location line has a value), unless that head has a framing fault, after
// which nothing more is read; a head that is read frames its body as curl frames it from the
// raw lines (the fields handed on describe the body handed on); and a status reads as its code
// and phrase.

#include "common/fuzz/check.hpp"
#include "common/http/detail/field_syntax.hpp"
#include "common/http/detail/head_reader.hpp"
#include "common/http/status.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

using zuvo::fuzz::check;
using zuvo::http::Headers;
using zuvo::http::detail::HeadReader;

std::string_view content_of(std::string_view line) {
    if (line.ends_with('\n')) {
        line.remove_suffix(1);
    }
    if (line.ends_with('\r')) {
        line.remove_suffix(1);
    }
    return line;
}

// The code of a status line as curl reads it: "HTTP/" and a version, a blank, three digits.
std::optional<unsigned> status_of(std::string_view line) {
    const auto blank = line.find(' ');
    if (blank == std::string_view::npos || line.size() < blank + 4) {
        return std::nullopt;
    }
    const auto code = line.substr(blank + 1, 3);
    const bool digits = std::ranges::all_of(code, [](char c) { return c >= '0' && c <= '9'; });
    const bool ends =
        line.size() == blank + 4 || !(line[blank + 4] >= '0' && line[blank + 4] <= '9');
    if (!digits || !ends || code[0] == '0') {
        return std::nullopt;
    }
    return static_cast<unsigned>(std::stoul(std::string(code)));
}

bool lower_starts_with(std::string_view text, std::string_view lower) {
    return text.size() >= lower.size() &&
           std::ranges::equal(text.substr(0, lower.size()), lower, [](char a, char b) {
               return (a >= 'A' && a <= 'Z' ? static_cast<char>(a + 32) : a) == b;
           });
}

// What curl takes for a redirect target: a line "Location:" with something after it that is
// not white space as C counts it.
bool gives_location(std::string_view line) {
    return lower_starts_with(line, "location:") &&
           line.substr(9).find_first_not_of(" \t\r\n\v\f") != std::string_view::npos;
}

// How a body is framed: by a length, by chunks, or by the end of the connection.
struct Framing {
    std::optional<std::uint64_t> length{};
    bool chunked = false;
    friend bool operator==(const Framing&, const Framing&) = default;
};

// The leading decimal number of a value, as curl reads a length.
std::optional<std::uint64_t> leading_number(std::string_view value) {
    value.remove_prefix(std::min(value.find_first_not_of(" \t"), value.size()));
    if (value.empty() || value[0] < '0' || value[0] > '9') {
        return std::nullopt;
    }
    std::uint64_t number = 0;
    for (const char c : value) {
        if (c < '0' || c > '9') {
            break;
        }
        if (number > (UINT64_MAX - 9) / 10) {
            return std::nullopt;
        }
        number = number * 10 + static_cast<unsigned>(c - '0');
    }
    return number;
}

// Whether a comma-separated element of the value, blanks around it aside, is "chunked".
bool names_chunked(std::string_view value) {
    for (;;) {
        const auto comma = value.find(',');
        auto element = value.substr(0, comma);
        element.remove_prefix(std::min(element.find_first_not_of(" \t"), element.size()));
        element = element.substr(0, element.find_last_not_of(" \t") + 1);
        if (zuvo::http::equal_ignoring_case(element, "chunked")) {
            return true;
        }
        if (comma == std::string_view::npos) {
            return false;
        }
        value.remove_prefix(comma + 1);
    }
}

// As curl frames the body from the head's own lines: the last Content-Length line's number,
// chunks when a Transfer-Encoding line names them (which overrules any length).
Framing as_curl_frames(const std::vector<std::string_view>& head) {
    Framing framing;
    for (const auto line : head) {
        const auto content = content_of(line);
        if (lower_starts_with(content, "content-length:")) {
            framing.length = leading_number(content.substr(15));
        } else if (lower_starts_with(content, "transfer-encoding:")) {
            framing.chunked = framing.chunked || names_chunked(content.substr(18));
        }
    }
    if (framing.chunked) {
        framing.length.reset();
    }
    return framing;
}

// As the fields handed on frame it: a length, or chunks when the last coding is chunked.
Framing as_fields_frame(const Headers& fields) {
    Framing framing;
    for (const auto& field : fields) {
        if (zuvo::http::equal_ignoring_case(field.name, "content-length")) {
            framing.length = leading_number(field.value);
        } else if (zuvo::http::equal_ignoring_case(field.name, "transfer-encoding")) {
            framing.chunked = framing.chunked || names_chunked(field.value);
        }
    }
    return framing;
}

void check_field(const zuvo::http::Header& field, const std::vector<std::string_view>& head) {
    check(zuvo::http::detail::is_token(field.name), "a field's name is a token");
    check(zuvo::http::detail::is_field_value(field.value), "a value breaks no line or text");
    check(field.value.empty() || (field.value.front() != ' ' && field.value.front() != '\t' &&
                                  field.value.back() != ' ' && field.value.back() != '\t'),
          "blanks around a value are no part of it");
    check(std::ranges::any_of(
              head, [&](std::string_view line) { return line.starts_with(field.name + ":"); }),
          "a field comes from a line of its own head");
}

void check_written(const Headers& fields) {
    HeadReader again(true); // an answer to HEAD: its fields frame nothing
    again.take_line("HTTP/1.1 200 OK\r\n", 200);
    for (const auto& field : fields) {
        again.take_line(field.name + ": " + field.value + "\r\n", 200);
    }
    again.take_line("\r\n", 200);
    const Headers read = again.take_fields();
    check(again.complete() && read == fields, "the fields write back as a head that reads equal");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input = zuvo::fuzz::text_of(data, size);
    HeadReader reader;
    std::vector<std::string_view> head;
    unsigned status = 0;
    bool location = false;
    bool awaiting_status = true;
    bool expected_complete = false;
    while (!input.empty()) {
        const auto end = input.find('\n');
        const auto line = input.substr(0, end == std::string_view::npos ? input.size() : end + 1);
        input.remove_prefix(line.size());
        if (line.find('\0') != std::string_view::npos) {
            break;
        }
        if (expected_complete) {
            // Trailers.
        } else if (line.starts_with("HTTP/")) {
            const auto code = status_of(content_of(line));
            if (!code) {
                break;
            }
            status = *code;
            head.clear();
            location = false;
            awaiting_status = false;
        } else if (awaiting_status) {
            break; // a head begins with its status line, or curl gives up
        } else {
            head.push_back(line);
            location = location || gives_location(line);
            if (content_of(line).empty()) {
                expected_complete = status >= 200 && !(status >= 300 && status < 400 && location);
                awaiting_status = !expected_complete;
            }
        }
        reader.take_line(line, status);
        if (reader.framing_fault()) {
            check(content_of(line).empty() && !reader.complete(),
                  "a framing fault is found at the end of a head, which then is not complete");
            return 0;
        }
        check(reader.complete() == expected_complete,
              "the head is complete when the answer's own head ends");
    }

    const Headers fields = reader.take_fields();
    for (const auto& field : fields) {
        check_field(field, head);
    }
    if (reader.complete() && status != 204 && status != 304) {
        check(as_fields_frame(fields) == as_curl_frames(head),
              "the fields handed on frame the body as curl does");
    }
    check_written(fields);

    if (status != 0) {
        const auto phrase = zuvo::http::reason_phrase(status);
        check(zuvo::http::status_display(status) ==
                  std::to_string(status) + " " +
                      std::string(phrase.value_or("<unknown status code>")),
              "a status reads as its code and its phrase");
        check(!phrase || !phrase->empty(), "a phrase is words");
    }
    return 0;
}
