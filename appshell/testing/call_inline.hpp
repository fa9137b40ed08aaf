// Calls a plugin command that answers at once, without a test framework, for fuzz targets too.
#pragma once

#include "appshell/core/plugin.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace appshell::testing {

// Calls a command that answers before `invoke` returns: "r" and the JSON text of a
// resolved call, "e" and the text of a rejected one, "unanswered" when it did not.
inline std::string call_inline(Plugin& plugin, const AppHandle& app, std::string_view command,
                               InvokePayload payload = JsonArgs{"{}"}) {
    std::optional<InvokeAnswer> answer;
    plugin.invoke(command,
                  Invocation{"plugin:" + plugin.name() + "|" + std::string(command),
                             std::move(payload), "main",
                             Responder([&](InvokeAnswer a) { answer = std::move(a); })},
                  app);
    if (!answer) {
        return "unanswered";
    }
    if (const auto* done = std::get_if<Resolved>(&*answer)) {
        return "r" + done->json;
    }
    return "e" + std::get<Rejected>(*answer).error;
}

} // namespace appshell::testing
