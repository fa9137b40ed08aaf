#include "appshell/plugins/event/event_plugin.hpp"

#include "appshell/core/event_name.hpp"

#include <atomic>
#include <boost/json.hpp>
#include <fmt/format.h>

namespace appshell {

namespace {

namespace json = boost::json;

using Answer = std::expected<std::string, std::string>;

class EventPlugin : public Plugin {
  public:
    std::string name() const override { return "event"; }

    void invoke(std::string_view command, Invocation invocation, const AppHandle& app) override {
        auto result = answer(command, invocation.payload, app);
        if (result) {
            invocation.responder.resolve(std::move(*result));
        } else {
            invocation.responder.reject(std::move(result.error()));
        }
    }

  private:
    Answer answer(std::string_view command, const InvokePayload& payload, const AppHandle& app) {
        if (command != "listen" && command != "unlisten" && command != "emit" &&
            command != "emit_to") {
            return std::unexpected(fmt::format("Command plugin:event|{} not found", command));
        }
        auto wrong = [command](std::string_view what) {
            return std::unexpected(
                fmt::format("Invalid arguments for plugin:event|{}: {}", command, what));
        };
        const auto* text = std::get_if<JsonArgs>(&payload);
        boost::system::error_code error;
        const auto value = text ? json::parse(text->text, error) : json::value();
        if (!text || error || !value.is_object()) {
            return wrong("expected a JSON object");
        }
        const auto& args = value.get_object();
        const auto* event = args.if_contains("event");
        if (event == nullptr || !event->is_string()) {
            return wrong("`event` must be a text");
        }
        if (auto checked = check_event_name(event->get_string()); !checked) {
            return std::unexpected(checked.error());
        }
        if (command == "listen") {
            return std::to_string(++last_listener_);
        }
        if (command == "unlisten") {
            const auto* id = args.if_contains("eventId");
            if (id == nullptr || !(id->is_uint64() || (id->is_int64() && id->get_int64() >= 0))) {
                return wrong("`eventId` must be a listener number");
            }
            return "null";
        }
        const auto* payload_value = args.if_contains("payload");
        const std::string payload_json = payload_value ? json::serialize(*payload_value) : "null";
        if (command == "emit_to") {
            const auto label = target_label(args.if_contains("target"));
            if (!label) {
                return wrong("`target` must be a window label or {label}");
            }
            const auto main = app.get_main_window();
            if (!main || main->label != *label) {
                return "null";
            }
        }
        if (auto emitted = app.emit_event(event->get_string(), payload_json); !emitted) {
            return std::unexpected(emitted.error());
        }
        return "null";
    }

    static std::optional<std::string> target_label(const json::value* target) {
        if (target != nullptr && target->is_string()) {
            return std::string(target->get_string());
        }
        if (target != nullptr && target->is_object()) {
            if (const auto* label = target->get_object().if_contains("label");
                label != nullptr && label->is_string()) {
                return std::string(label->get_string());
            }
        }
        return std::nullopt;
    }

    std::atomic<std::uint64_t> last_listener_{0};
};

} // namespace

std::unique_ptr<Plugin> make_event_plugin() {
    return std::make_unique<EventPlugin>();
}

} // namespace appshell
