#include "common/http/detail/head_reader.hpp"

#include "common/http/detail/field_syntax.hpp"
#include "common/http/detail/framing.hpp"

#include <algorithm>

namespace zuvo::http::detail {
namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view without_line_end(std::string_view line) {
    if (line.ends_with('\n')) {
        line.remove_suffix(1);
    }
    if (line.ends_with('\r')) {
        line.remove_suffix(1);
    }
    return line;
}

// The value with the blanks around it taken off, and carriage returns, line feeds and NUL
// bytes inside made blanks: no field handed on can end a line or a text early.
std::string value_of(std::string_view text) {
    std::string value(text);
    std::ranges::replace_if(value, breaks_field, ' ');
    const auto first = value.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return {};
    }
    return value.substr(first, value.find_last_not_of(" \t") - first + 1);
}

} // namespace

void HeadReader::take_line(std::string_view line, unsigned status) {
    if (complete_ || framing_fault_) {
        return;
    }
    line = without_line_end(line);
    if (line.starts_with("HTTP/")) {
        // A new head: an interim answer or a redirect came before.
        fields_.clear();
        open_field_.reset();
        location_given_ = false;
        folded_framing_field_ = false;
        framing_field_with_control_ = false;
    } else if (line.empty()) {
        end_of_head(status);
    } else if (is_blank(line.front())) {
        if (open_field_) {
            folded_framing_field_ =
                folded_framing_field_ || is_framing_field(fields_[*open_field_].name);
            std::string& value = fields_[*open_field_].value;
            const std::string more = value_of(line);
            if (!more.empty()) {
                value += value.empty() ? more : " " + more;
            }
        }
    } else {
        take_field(line);
    }
}

void HeadReader::take_field(std::string_view line) {
    const auto colon = line.find(':');
    const std::string_view name = line.substr(0, colon);
    if (colon == std::string_view::npos || !is_token(name)) {
        open_field_.reset();
        return;
    }
    const std::string_view raw_value = line.substr(colon + 1);
    framing_field_with_control_ =
        framing_field_with_control_ ||
        (is_framing_field(name) && std::ranges::any_of(raw_value, [](char c) {
             const auto byte = static_cast<unsigned char>(c);
             return (byte < 0x20 && c != '\t') || byte == 0x7f;
         }));
    fields_.push_back({std::string(name), value_of(raw_value)});
    open_field_ = fields_.size() - 1;
    // As curl tells a redirect: anything on the line but white space as C counts it.
    location_given_ = location_given_ || (equal_ignoring_case(name, "location") &&
                                          line.substr(colon + 1).find_first_not_of(" \t\r\n\v\f") !=
                                              std::string_view::npos);
}

void HeadReader::end_of_head(unsigned status) {
    open_field_.reset();
    if (status >= 100 && status < 200) {
        return; // 100 Continue and friends: the answer's head follows
    }
    if (!head_request_ && status != 204 && status != 304) {
        framing_fault_ = folded_framing_field_         ? "a framing field is folded"
                         : framing_field_with_control_ ? "a framing field holds a control character"
                                                       : detail::framing_fault(fields_);
        if (framing_fault_) {
            return;
        }
    }
    if (status >= 300 && status < 400 && location_given_) {
        return; // curl follows it (or fails with too many redirects)
    }
    complete_ = true;
}

} // namespace zuvo::http::detail
