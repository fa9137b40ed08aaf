/*
 * Answers the "app" plugin's commands from the AppInfo it was built with. Each invocation is
 * matched on its command name and answered once through its responder, either resolved with JSON
 * text or rejected with a message. Three known commands are refused as unsupported, which the
 * caller can tell apart from an unknown name.
 */
#include "appshell/plugins/app/app_plugin.hpp"

#include <boost/json.hpp>
#include <fmt/format.h>

namespace appshell {

namespace {

// The text is quoted and escaped as a JSON string. For example, 0.9.0 becomes "0.9.0" with its
// quotes, which is what the tests expect after their "r".
std::string text_json(std::string_view text) {
    return boost::json::serialize(boost::json::string(text));
}

class AppPlugin : public Plugin {
  public:
    explicit AppPlugin(AppInfo info) : info_(std::move(info)) {}

    std::string name() const override { return "app"; }

    void invoke(std::string_view command, Invocation invocation, const AppHandle&) override {
        const auto& responder = invocation.responder;
        if (command == "version") {
            responder.resolve(text_json(info_.version));
        } else if (command == "name") {
            responder.resolve(text_json(info_.name));
        } else if (command == "identifier") {
            responder.resolve(text_json(info_.identifier));
        } else if (command == "shell_version") {
            responder.resolve(text_json(APPSHELL_VERSION));
        } else if (command == "bundle_type") {
            // This is the unquoted JSON literal null, not a string.
            responder.resolve("null");
        } else if (command == "default_window_icon" || command == "register_listener" ||
                   command == "remove_listener") {
            responder.reject(
                fmt::format("Command plugin:app|{} is not supported by this shell", command));
        } else {
            responder.reject(fmt::format("Command plugin:app|{} not found", command));
        }
    }

  private:
    AppInfo info_;
};

} // namespace

std::unique_ptr<Plugin> make_app_plugin(AppInfo info) {
    return std::make_unique<AppPlugin>(std::move(info));
}

} // namespace appshell
