/*
 * Serves the "notification" plugin's commands. notify and show read {title, body?} from the
 * payload's options and check each text for NUL before anything reaches the bus, then show the
 * notification from the blocking pool. The permission commands ask, from that pool, whether a
 * notification service answers. The listing commands answer an empty array at once. Each command
 * answers its responder exactly once: inline on the calling thread, or later from a pool thread
 * through answer_off_main_thread. The plugin keeps only its settings, and the app name is copied
 * into each posted task.
 */
#include "appshell/plugins/notification/notification_plugin.hpp"

#include "appshell/core/command_arguments.hpp"
#include "appshell/core/task_runtime.hpp"
#include "appshell/plugins/notification/desktop_notifications.hpp"
#include "common/json/record.hpp"

#include <boost/asio/post.hpp>
#include <fmt/format.h>

namespace appshell {

namespace {

namespace json = zuvo::json;

// `options` of notify and show: {title, body?}.
struct NotificationText {
    // Required: a payload without it is rejected with "missing field `title`".
    std::string title;
    // Absent means the bus gets an empty body (value_or("") in invoke), not an error.
    std::optional<std::string> body;
};

// Text for the bus, which ends a string at a NUL: the rest would vanish unseen.
auto bus_text(std::string_view what) {
    // A JSON string reader that first requires a string, then rejects any text holding U+0000;
    // `what` names the field in the message, e.g. "a title must not contain the character U+0000".
    return json::string_as<std::string>(
        "a string", [what](std::string_view text) -> std::expected<std::string, std::string> {
            if (text.find('\0') != std::string_view::npos) {
                return std::unexpected(
                    fmt::format("{} must not contain the character U+0000", what));
            }
            return std::string(text);
        });
}

// Describes NotificationText as the record "Notification". That name appears in type errors, e.g.
// options "hello" gives "expected struct Notification". title uses the NUL check; body uses it
// only when present.
auto json_record(json::record_tag<NotificationText>) {
    return json::record<NotificationText>(
        "Notification", json::field("title", &NotificationText::title, bus_text("a title")),
        json::field("body", &NotificationText::body, json::optional_of(bus_text("a body"))));
}

// Runs `work` on the blocking pool (the bus calls wait for the service) and answers
// with what it returns.
template <class Work> void answer_off_main_thread(Responder responder, Work work) {
    // The responder and work are moved into the task, so the caller gives up the responder. It is
    // resolved or rejected on a pool thread, not on the thread that called invoke.
    boost::asio::post(task_runtime().blocking_executor(),
                      [responder = std::move(responder), work = std::move(work)] {
                          std::expected<std::string, std::string> answer = work();
                          if (answer) {
                              responder.resolve(std::move(*answer));
                          } else {
                              responder.reject(std::move(answer.error()));
                          }
                      });
}

class NotificationPlugin final : public Plugin {
  public:
    explicit NotificationPlugin(NotificationSettings settings) : settings_(std::move(settings)) {}

    std::string name() const override { return "notification"; }

    void invoke(std::string_view command, Invocation invocation, const AppHandle&) override {
        // Taken out first so that every branch owns it and answers it exactly once.
        Responder responder = std::move(invocation.responder);
        if (command == "notify" || command == "show") {
            // The arguments are read and checked here, on the calling thread, so a malformed
            // payload is rejected before any task is posted or any bus call is made.
            auto text = CommandArguments(std::string(command), invocation.payload)
                            .read("options", json::RecordReader<NotificationText>{});
            if (!text) {
                responder.reject(std::move(text.error()));
                return;
            }
            answer_off_main_thread(
                std::move(responder),
                [app = settings_.app_name,
                 text = std::move(*text)]() -> std::expected<std::string, std::string> {
                    // The id the service answers is dropped; the command resolves to JSON null.
                    const auto shown =
                        notification::show_notification(app, text.title, text.body.value_or(""));
                    if (!shown) {
                        return std::unexpected(shown.error());
                    }
                    return "null";
                });
        } else if (command == "is_permission_granted") {
            answer_off_main_thread(std::move(responder),
                                   []() -> std::expected<std::string, std::string> {
                                       // JSON booleans as text, unquoted.
                                       return notification::service_available() ? "true" : "false";
                                   });
        } else if (command == "request_permission" || command == "permission_state") {
            answer_off_main_thread(
                std::move(responder), []() -> std::expected<std::string, std::string> {
                    // JSON strings, hence the quotes. Nothing is asked of the user, so
                    // request_permission only reports.
                    return notification::service_available() ? "\"granted\"" : "\"denied\"";
                });
        } else if (command == "get_active" || command == "get_pending" ||
                   command == "list_channels") {
            // Nothing is scheduled or kept, and this desktop has no channels.
            responder.resolve("[]");
        } else {
            // Any other command, e.g. create_channel, is rejected with its own name in the
            // message.
            responder.reject(fmt::format(
                "The notification command {} is not supported on this desktop", command));
        }
    }

  private:
    NotificationSettings settings_;
};

} // namespace

// The plugin takes ownership of the settings; its app name goes out with every notification it
// shows.
std::unique_ptr<Plugin> make_notification_plugin(NotificationSettings settings) {
    return std::make_unique<NotificationPlugin>(std::move(settings));
}

} // namespace appshell
