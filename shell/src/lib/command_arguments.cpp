#include "shell/src/lib/command_arguments.hpp"

namespace zuvo::shell {

void answer_command(const CommandResult& result, const appshell::Responder& responder) {
    if (result) {
        responder.resolve(result->text);
    } else {
        responder.reject(result.error());
    }
}

} // namespace zuvo::shell
