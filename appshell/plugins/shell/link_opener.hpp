// Opening a web link with the desktop's default handler.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace appshell {

// The link when it is an http or https address with a host; otherwise the refusal.
std::expected<std::string, std::string> admit_link(std::string_view link);

// Hands the link to the desktop's default handler for its scheme. May block briefly (the
// handler is looked up and started): call it from the blocking pool.
std::expected<void, std::string> open_with_default_handler(const std::string& link);

} // namespace appshell
