#pragma once

#include <chrono>
#include <expected>
#include <string>
#include <string_view>

namespace zuvo::crash_reporting {

// One event as the crash-reporting service receives it. It carries what the program
// chose to say and nothing of its surroundings: no environment, no headers, no address.
struct Event {
    std::string event_id; // 32 lower-case hexadecimal digits
    std::chrono::system_clock::time_point timestamp;
    std::string level;
    std::string message;
    std::string release;
    std::string environment;
};

// A fatal error's event with a fresh identifier; fails only without a random source.
std::expected<Event, std::string> make_fatal_event(std::string_view message, std::string release,
                                                   std::string environment);

// The event's JSON text.
std::string event_json(const Event& event);

// The envelope that carries the event: its header line, the item's header line and the
// event, each ended by a line feed.
std::string envelope(const Event& event, std::chrono::system_clock::time_point sent_at);

} // namespace zuvo::crash_reporting
