#include "appshell/plugins/process/process_plugin.hpp"

#include <boost/json.hpp>
#include <fmt/format.h>
#include <limits>

namespace appshell {

namespace {

namespace json = boost::json;

std::string invalid_code(std::string_view reason) {
    return fmt::format("invalid args `code` for command `exit`: {}", reason);
}

// `code` of {code}: a whole number in the signed 32-bit range.
std::expected<int, std::string> read_exit_code(const InvokePayload& payload) {
    const auto* args = std::get_if<JsonArgs>(&payload);
    if (args == nullptr) {
        return std::unexpected(invalid_code("expected an object, found bytes"));
    }
    boost::system::error_code error;
    const json::value parsed = json::parse(args->text, error);
    const auto* object = parsed.if_object();
    if (error || object == nullptr) {
        return std::unexpected(invalid_code("expected an object"));
    }
    const auto* code = object->if_contains("code");
    if (code == nullptr) {
        return std::unexpected("invalid args for command `exit`: missing required key `code`");
    }
    if (code->is_int64()) {
        const auto value = code->as_int64();
        if (value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max()) {
            return static_cast<int>(value);
        }
    } else if (!code->is_uint64()) {
        return std::unexpected(invalid_code("expected a whole number"));
    }
    return std::unexpected(invalid_code("out of range for a 32-bit exit code"));
}

class ProcessPlugin : public Plugin {
  public:
    std::string name() const override { return "process"; }

    void invoke(std::string_view command, Invocation invocation, const AppHandle& app) override {
        if (command == "exit") {
            const auto code = read_exit_code(invocation.payload);
            if (!code) {
                invocation.responder.reject(code.error());
                return;
            }
            app.exit(*code);
            invocation.responder.resolve("null");
            return;
        }
        if (command == "restart") {
            if (auto restarted = app.restart(); !restarted) {
                invocation.responder.reject(std::move(restarted.error()));
            } else {
                // Only a backend that records the call comes back from a new start.
                invocation.responder.resolve("null");
            }
            return;
        }
        invocation.responder.reject(fmt::format("Command plugin:process|{} not found", command));
    }
};

} // namespace

std::unique_ptr<Plugin> make_process_plugin() {
    return std::make_unique<ProcessPlugin>();
}

} // namespace appshell
