#include "shell/src/lib/command_arguments.hpp"

#include <utility>

namespace zuvo::shell {

void answer_command(CommandResult result, const appshell::Responder& responder) {
    // Moved on, not copied: an answer may be a large JSON text (a long log).
    if (result) {
        responder.resolve(std::move(result->text));
    } else {
        responder.reject(std::move(result.error()));
    }
}

} // namespace zuvo::shell
