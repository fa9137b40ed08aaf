/*
 * Accepts a name only when it is valid UTF-8 and every code point is "-", "/", ":", "_" or a GLib
 * letter or number. check_event_name turns a refusal into "Invalid event name: " plus the name. An
 * empty name passes.
 */
#include "appshell/core/event_name.hpp"

#include <glib.h>

namespace appshell {

namespace {

// Letters of any case count, as do decimal, letter and other numbers; marks such as a combining
// accent fail.
bool is_letter_or_digit(gunichar c) {
    switch (g_unichar_type(c)) {
    case G_UNICODE_LOWERCASE_LETTER:
    case G_UNICODE_MODIFIER_LETTER:
    case G_UNICODE_OTHER_LETTER:
    case G_UNICODE_TITLECASE_LETTER:
    case G_UNICODE_UPPERCASE_LETTER:
    case G_UNICODE_DECIMAL_NUMBER:
    case G_UNICODE_LETTER_NUMBER:
    case G_UNICODE_OTHER_NUMBER:
        return true;
    default:
        return false;
    }
}

} // namespace

bool is_valid_event_name(std::string_view name) {
    // Validated first because g_utf8_next_char and g_utf8_get_char expect well-formed text.
    if (!g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr)) {
        return false;
    }
    const char* end = name.data() + name.size();
    for (const char* p = name.data(); p < end; p = g_utf8_next_char(p)) {
        const gunichar c = g_utf8_get_char(p);
        if (c != '-' && c != '/' && c != ':' && c != '_' && !is_letter_or_digit(c)) {
            return false;
        }
    }
    return true;
}

std::expected<void, std::string> check_event_name(std::string_view name) {
    if (is_valid_event_name(name)) {
        return {};
    }
    return std::unexpected("Invalid event name: " + std::string(name));
}

} // namespace appshell
