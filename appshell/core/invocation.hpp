#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace appshell {

// The argument of a command call: the JSON text of an object, or raw bytes when the
// page sent a binary payload.
struct JsonArgs {
    std::string text;
};
struct RawBytes {
    std::vector<std::uint8_t> bytes;
};
using InvokePayload = std::variant<JsonArgs, RawBytes>;

// The answer of a command: the JSON text of the result, or an error text that the
// page's call is rejected with.
struct Resolved {
    std::string json;
};
struct Rejected {
    std::string error;
};
using InvokeAnswer = std::variant<Resolved, Rejected>;

// One-shot answer channel of a command call. Movable, callable from any thread;
// the first answer goes out, later ones are ignored. A responder dropped without an
// answer leaves the page's call unanswered, as a task that never answers would.
class Responder {
  public:
    using Sink = std::function<void(InvokeAnswer)>;

    explicit Responder(Sink sink);

    void resolve(std::string json) const;
    void reject(std::string error) const;
    void answer(InvokeAnswer answer) const;

  private:
    struct State;
    std::shared_ptr<State> state_;
};

// A command call from a page, as the bridge hands it to the command handler.
struct Invocation {
    std::string command;
    InvokePayload payload;
    std::string webview_label;
    Responder responder;
};

// Rejects a call that no handler knows: "Command {} not found".
void reject_unknown_command(const Invocation& invocation);

} // namespace appshell
