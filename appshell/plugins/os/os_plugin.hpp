#pragma once

#include "appshell/core/plugin.hpp"

#include <memory>
#include <optional>
#include <string>

namespace appshell {

// The plugin "os": platform, family, os_type and exe_extension answer as on Windows
// ("windows", "windows", "windows", "exe"); arch, version, hostname and locale are
// the machine's. Every command takes no arguments and answers a text (hostname and
// locale: a text or null).
std::unique_ptr<Plugin> make_os_plugin();

// The processor architecture in the page's spelling: "x86_64", "aarch64", "x86",
// "arm", or the machine's own name for others.
std::string os_arch();

// The user's locale as a language tag ("de-DE") from LC_ALL, LC_MESSAGES or LANG,
// the first that is set; none for an unset, "C" or "POSIX" locale, or one whose name
// makes no well-formed tag.
std::optional<std::string> os_locale();

} // namespace appshell
