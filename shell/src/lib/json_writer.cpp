#include "shell/src/lib/json_writer.hpp"

#include "common/json/writer.hpp"

namespace zuvo::shell {

std::string json_string(std::string_view text) {
    return json::quote(text);
}

std::string json_number(double value) {
    std::string out;
    json::append_double(out, value);
    return out;
}

JsonObjectWriter& JsonObjectWriter::raw_field(std::string_view key, std::string_view json) {
    if (text_.size() > 1) {
        text_.push_back(',');
    }
    text_ += json_string(key);
    text_.push_back(':');
    text_ += json;
    return *this;
}

JsonObjectWriter& JsonObjectWriter::field(std::string_view key, std::string_view value) {
    return raw_field(key, json_string(value));
}

JsonObjectWriter& JsonObjectWriter::field(std::string_view key, bool value) {
    return raw_field(key, value ? "true" : "false");
}

JsonObjectWriter& JsonObjectWriter::field(std::string_view key, std::uint64_t value) {
    return raw_field(key, std::to_string(value));
}

JsonObjectWriter& JsonObjectWriter::field(std::string_view key, double value) {
    return raw_field(key, json_number(value));
}

std::string JsonObjectWriter::finish() {
    text_.push_back('}');
    return std::move(text_);
}

} // namespace zuvo::shell
