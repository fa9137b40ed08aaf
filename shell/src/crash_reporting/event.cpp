#include "shell/src/crash_reporting/event.hpp"

#include "common/json/writer.hpp"
#include "common/util/rfc3339.hpp"
#include "common/util/uuid.hpp"

#include <fmt/format.h>

namespace zuvo::crash_reporting {

std::expected<Event, std::string> make_fatal_event(std::string_view message, std::string release,
                                                   std::string environment) {
    auto id = uuid_v4();
    if (!id) {
        return std::unexpected(std::move(id.error()));
    }
    std::string hex;
    for (const std::uint8_t byte : *id) {
        hex += fmt::format("{:02x}", byte);
    }
    return Event{std::move(hex),
                 std::chrono::system_clock::now(),
                 "fatal",
                 std::string(message),
                 std::move(release),
                 std::move(environment)};
}

std::string event_json(const Event& event) {
    json::Object message;
    message.push_back({"formatted", event.message});
    json::Object object;
    object.push_back({"event_id", event.event_id});
    object.push_back({"timestamp", rfc3339_utc(event.timestamp)});
    object.push_back({"platform", "native"});
    object.push_back({"level", event.level});
    object.push_back({"release", event.release});
    object.push_back({"environment", event.environment});
    object.push_back({"message", json::Value(std::move(message))});
    return json::to_json(json::Value(std::move(object)));
}

std::string envelope(const Event& event, std::chrono::system_clock::time_point sent_at) {
    const std::string payload = event_json(event);
    json::Object header;
    header.push_back({"event_id", event.event_id});
    header.push_back({"sent_at", rfc3339_utc(sent_at)});
    json::Object item;
    item.push_back({"type", "event"});
    item.push_back({"length", payload.size()});
    item.push_back({"content_type", "application/json"});
    return fmt::format("{}\n{}\n{}\n", json::to_json(json::Value(std::move(header))),
                       json::to_json(json::Value(std::move(item))), payload);
}

} // namespace zuvo::crash_reporting
