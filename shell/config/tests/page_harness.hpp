#pragma once

#include "appshell/gtk/application.hpp"

#include <boost/json.hpp>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace zuvo::shell::config::testing {

// One command a test page invokes through the real bridge.
struct PageCall {
    std::string name;
    std::string page; // window "main" or "other"
    std::string command;
    std::string args; // JSON object
};

struct PageRun {
    // Per window label: the call's name to {"ok": answer} or {"error": text}; the main
    // page also reports "emit" and "heard", an event sent through the event plugin
    // and heard back through the bridge's listen.
    std::map<std::string, boost::json::object> reports;
    std::vector<std::string> program_commands; // every program command that arrived
    // Empty, or why the pages did not both report.
    std::string failure;
};

// Opens windows "main" and "other" on pages of the application scheme with the
// program's grant, lets `add_plugins` register plugins, runs each page's calls in
// order and answers every program command with its own name. Once per process.
PageRun run_pages(const std::vector<PageCall>& calls,
                  const std::function<void(appshell::Builder&)>& add_plugins);

} // namespace zuvo::shell::config::testing
