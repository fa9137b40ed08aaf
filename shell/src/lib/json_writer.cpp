#include "shell/src/lib/json_writer.hpp"

#include "common/json/writer.hpp"

#include <algorithm>
#include <array>
#include <charconv>

namespace zuvo::shell {

namespace {

// Text that a JSON string holds as it is: no quote, backslash or control
// character, as keys and most values are.
bool needs_no_escape(std::string_view text) {
    return std::none_of(text.begin(), text.end(), [](char c) {
        return c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20;
    });
}

// The string literal of `text`, appended in one piece when nothing needs escaping.
void append_quoted(std::string& out, std::string_view text) {
    if (!needs_no_escape(text)) {
        json::append_string(out, text);
        return;
    }
    out.push_back('"');
    out.append(text);
    out.push_back('"');
}

} // namespace

std::string json_string(std::string_view text) {
    std::string out;
    append_quoted(out, text);
    return out;
}

std::string json_number(double value) {
    std::string out;
    json::append_double(out, value);
    return out;
}

JsonObjectWriter::JsonObjectWriter(std::string head) : text_(std::move(head)) {
    text_.push_back('{');
}

// Every field is written straight into the object's text: no text per key or value.
void JsonObjectWriter::key(std::string_view key) {
    if (!empty_) {
        text_.push_back(',');
    }
    empty_ = false;
    append_quoted(text_, key);
    text_.push_back(':');
}

JsonObjectWriter& JsonObjectWriter::raw_field(std::string_view key, std::string_view json) {
    this->key(key);
    text_ += json;
    return *this;
}

JsonObjectWriter& JsonObjectWriter::field(std::string_view key, std::string_view value) {
    this->key(key);
    append_quoted(text_, value);
    return *this;
}

JsonObjectWriter& JsonObjectWriter::field(std::string_view key, bool value) {
    return raw_field(key, value ? "true" : "false");
}

JsonObjectWriter& JsonObjectWriter::field(std::string_view key, std::uint64_t value) {
    std::array<char, 20> digits;
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
    return raw_field(key, std::string_view(digits.data(), end));
}

JsonObjectWriter& JsonObjectWriter::field(std::string_view key, double value) {
    this->key(key);
    json::append_double(text_, value);
    return *this;
}

std::string JsonObjectWriter::finish() {
    text_.push_back('}');
    return std::move(text_);
}

} // namespace zuvo::shell
