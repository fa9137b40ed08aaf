#pragma once

// Writes the JSON answers of the commands and the event payloads: objects whose
// keys come out in the order they are added, every key present (absent values
// as null).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zuvo::shell {

// A JSON string literal for `text` (UTF-8 passed through; quote, backslash and
// control characters escaped).
std::string json_string(std::string_view text);

// The shortest decimal form that reads back to the same value (1.0, 0.1, 1e-7);
// null when it is not finite.
std::string json_number(double value);

class JsonObjectWriter {
  public:
    JsonObjectWriter() : JsonObjectWriter(std::string()) {}
    // Writes the object after the text already in `head` (which may hold
    // reserved room); finish() gives back both.
    explicit JsonObjectWriter(std::string head);

    JsonObjectWriter& field(std::string_view key, std::string_view value);
    JsonObjectWriter& field(std::string_view key, const char* value) {
        return field(key, std::string_view(value));
    }
    JsonObjectWriter& field(std::string_view key, bool value);
    JsonObjectWriter& field(std::string_view key, std::uint64_t value);
    JsonObjectWriter& field(std::string_view key, std::uint32_t value) {
        return field(key, std::uint64_t{value});
    }
    JsonObjectWriter& field(std::string_view key, double value);
    template <class T>
    JsonObjectWriter& field(std::string_view key, const std::optional<T>& value) {
        if (value) {
            return field(key, *value);
        }
        return raw_field(key, "null");
    }
    // A value that is already JSON text.
    JsonObjectWriter& raw_field(std::string_view key, std::string_view json);

    // The object's text; the writer is spent afterwards.
    std::string finish();

  private:
    void key(std::string_view key);

    std::string text_;
    bool empty_ = true;
};

} // namespace zuvo::shell
