/*
 * Answers the page's event commands. Page handlers stay in the page, so listen only hands out
 * increasing numbers and unlisten only checks its arguments. emit and emit_to pass the payload to
 * the app handle's emit_event. invoke runs answer and turns its expected value into a resolve or a
 * reject. answer checks the command name first, then the event name, and only then the arguments
 * of the one command, so a bad event name is reported before a bad eventId, payload or target.
 */
#include "appshell/plugins/event/event_plugin.hpp"

#include "appshell/core/command_arguments.hpp"
#include "appshell/core/event_name.hpp"
#include "common/json/writer.hpp"

#include <atomic>
#include <fmt/format.h>

namespace appshell {

namespace {

namespace json = zuvo::json;

using Answer = std::expected<std::string, std::string>;

// `target` of emit_to: a window label, or an object with one under `label`.
struct TargetReader {
    using value_type = std::string;
    // A string is the label itself. An object must hold `label`, read as a string, so {label: 5}
    // fails there. Any other value fails with the type described, for example "integer `5`".
    json::Result<std::string> read(const json::Value& value) const {
        if (const std::string* label = value.if_string()) {
            return *label;
        }
        if (value.if_object() == nullptr) {
            return std::unexpected(
                json::invalid_type(json::describe(value), "a window label or {label}"));
        }
        const json::Value* label = value.find("label");
        if (label == nullptr) {
            return std::unexpected(json::missing_field("label"));
        }
        return json::StringReader{}.read(*label);
    }
};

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
    // Unknown commands are refused before any argument is read, so "once" answers "not found" even
    // when its arguments are valid.
    Answer answer(std::string_view command, const InvokePayload& payload, const AppHandle& app) {
        if (command != "listen" && command != "unlisten" && command != "emit" &&
            command != "emit_to") {
            return std::unexpected(fmt::format("Command plugin:event|{} not found", command));
        }
        const CommandArguments args(std::string(command), payload);
        auto event = args.text("event");
        if (!event) {
            return std::unexpected(std::move(event.error()));
        }
        if (auto checked = check_event_name(*event); !checked) {
            return std::unexpected(checked.error());
        }
        if (command == "listen") {
            // The atomic pre-increment gives each listen a distinct number, even from several
            // threads, starting at 1. Numbers are never reused and never recorded.
            return std::to_string(++last_listener_);
        }
        if (command == "unlisten") {
            // The id is only checked to be a u64 and is never looked up, so an unknown or repeated
            // id still answers null.
            if (auto id = args.u64("eventId"); !id) {
                return std::unexpected(std::move(id.error()));
            }
            return "null";
        }
        auto payload_value = args.read_optional("payload", AnyValueReader{});
        if (!payload_value) {
            return std::unexpected(std::move(payload_value.error()));
        }
        if (command == "emit_to") {
            auto label = args.read("target", TargetReader{});
            if (!label) {
                return std::unexpected(std::move(label.error()));
            }
            // With no main window, or a label other than the main window's, the call resolves null
            // and emits nothing, unlike emit.
            const auto main = app.get_main_window();
            if (!main || main->label != *label) {
                return "null";
            }
        }
        // A missing payload is sent as JSON null, so a listener always receives a value.
        const std::string payload_json =
            json::to_json(payload_value->value_or(json::Value(nullptr)));
        if (auto emitted = app.emit_event(*event, payload_json); !emitted) {
            return std::unexpected(emitted.error());
        }
        return "null";
    }

    std::atomic<std::uint64_t> last_listener_{0};
};

} // namespace

std::unique_ptr<Plugin> make_event_plugin() {
    return std::make_unique<EventPlugin>();
}

} // namespace appshell
