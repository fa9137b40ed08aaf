#pragma once

#include "appshell/core/app_handle.hpp"
#include "appshell/core/invocation.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace appshell {

// A plugin of the shell: pages call its commands as "plugin:<name>|<command>".
// Plugins are registered on the builder in order and set up in that order, on the
// main thread, before the application's own setup step.
class Plugin {
  public:
    virtual ~Plugin() = default;

    virtual std::string name() const = 0;
    // Script injected at document start after the shell's bridge, if any.
    virtual std::optional<std::string> page_script() const { return std::nullopt; }
    virtual void setup(const AppHandle& app) { (void)app; }
    // Called on the main thread for a call the authority allowed; answers through
    // the invocation's responder exactly once, now or later from any thread.
    virtual void invoke(std::string_view command, Invocation invocation, const AppHandle& app) = 0;
};

} // namespace appshell
