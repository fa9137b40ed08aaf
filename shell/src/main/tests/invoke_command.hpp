#pragma once

// One command of the program against the fake daemon, through tools/invoke and without
// a window, for the tests that set the daemon up before the program starts.
#include "shell/src/main/tests/process.hpp"

#include <boost/json.hpp>
#include <filesystem>
#include <fmt/format.h>
#include <stdexcept>
#include <string>

namespace zuvo::testing {

// The command's value; throws with its output when it does not answer "ok".
inline boost::json::value invoke(const std::filesystem::path& pipe_dir, const std::string& command,
                                 const std::string& args = "{}") {
    const auto result = run_command(fmt::format("{} --pipe-dir '{}' {} '{}'", ZUVO_INVOKE_PATH,
                                                pipe_dir.native(), command, args));
    // Events come first, one line each; the answer is the last line.
    auto output = result.output;
    while (!output.empty() && output.back() == '\n') {
        output.pop_back();
    }
    const auto answer = boost::json::parse(output.substr(output.rfind('\n') + 1)).as_object();
    if (!answer.contains("ok")) {
        throw std::runtime_error(command + " failed: " + result.output);
    }
    return answer.at("ok");
}

} // namespace zuvo::testing
