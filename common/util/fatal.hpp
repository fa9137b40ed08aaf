#pragma once

#include <string_view>

namespace zuvo {

// Called by fatal() with the message before the process ends, so that crash
// reporting can capture it. It runs on the failing thread and should return only
// once the report is handed off; a fatal() from inside the hook skips the hook.
using FatalHook = void (*)(std::string_view message) noexcept;

// Installs the hook once per process (start-up does this when crash reporting
// starts). Gives false, keeping the first hook, when one is already installed.
bool install_fatal_hook(FatalHook hook) noexcept;

// Ends the process for a failure it cannot go on from: runs the hook, writes the
// message and a line end to standard error, and exits with code 101 without
// running static destructors (other threads may still be using those objects).
// Concurrent calls are serialised: the first one ends the process.
[[noreturn]] void fatal(std::string_view message) noexcept;

} // namespace zuvo
