/*
 * Serves the "os" plugin's commands synchronously on the calling thread, ignoring their arguments.
 * platform, family, os_type and exe_extension have fixed answers. arch and version come from
 * uname, hostname from gethostname, and locale from the environment, turned into a language tag
 * that is checked before use. Every answer is a JSON value as text, built with Boost.JSON;
 * hostname and locale may answer null. An unknown command is rejected with its name.
 */
#include "appshell/plugins/os/os_plugin.hpp"

#include <algorithm>
#include <boost/json.hpp>
#include <climits>
#include <cstdlib>
#include <fmt/format.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace appshell {

namespace {

// nullopt when uname fails; version then rejects and os_arch answers "unknown".
std::optional<utsname> system_names() {
    utsname names{};
    if (uname(&names) != 0) {
        return std::nullopt;
    }
    return names;
}

// A language tag's syntax: the language (2, 3 or 5 to 8 letters), then subtags of 1 to 8
// letters or digits, each after a "-".
bool is_language_tag(std::string_view tag) {
    const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    const auto alphanumeric = [&](char c) { return letter(c) || (c >= '0' && c <= '9'); };
    // With no "-" the whole tag is the language: "fr" is checked alone.
    const auto language = tag.substr(0, tag.find('-'));
    if (language.size() < 2 || language.size() == 4 || language.size() > 8 ||
        !std::ranges::all_of(language, letter)) {
        return false;
    }
    // Each pass starts at a "-" and strips it with its subtag. "de-DE" passes; "de-" and "de--DE"
    // fail on an empty subtag.
    for (tag.remove_prefix(language.size()); !tag.empty();) {
        tag.remove_prefix(1);
        const auto subtag = tag.substr(0, tag.find('-'));
        if (subtag.empty() || subtag.size() > 8 || !std::ranges::all_of(subtag, alphanumeric)) {
            return false;
        }
        tag.remove_prefix(subtag.size());
    }
    return true;
}

std::optional<std::string> hostname() {
    // One byte beyond what gethostname may write stays zero, so the name is always NUL-terminated
    // even if truncated.
    char name[HOST_NAME_MAX + 1] = {};
    // An empty name counts as none and answers null.
    if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') {
        return std::nullopt;
    }
    return std::string(name);
}

// Quotes and escapes the text as a JSON string, e.g. windows becomes "windows" with quotes.
std::string text_json(std::string_view text) {
    return boost::json::serialize(boost::json::string(text));
}

std::string optional_text_json(const std::optional<std::string>& text) {
    return text ? text_json(*text) : "null";
}

class OsPlugin : public Plugin {
  public:
    std::string name() const override { return "os"; }

    // Every branch answers exactly once before invoke returns.
    void invoke(std::string_view command, Invocation invocation, const AppHandle&) override {
        const auto& responder = invocation.responder;
        if (command == "platform" || command == "family" || command == "os_type") {
            responder.resolve(text_json("windows"));
        } else if (command == "exe_extension") {
            responder.resolve(text_json("exe"));
        } else if (command == "arch") {
            responder.resolve(text_json(os_arch()));
        } else if (command == "version") {
            const auto names = system_names();
            if (names) {
                responder.resolve(text_json(names->release));
            } else {
                responder.reject("the system's version is unknown");
            }
        } else if (command == "hostname") {
            responder.resolve(optional_text_json(hostname()));
        } else if (command == "locale") {
            responder.resolve(optional_text_json(os_locale()));
        } else {
            // E.g. "reboot" answers "Command plugin:os|reboot not found".
            responder.reject(fmt::format("Command plugin:os|{} not found", command));
        }
    }
};

} // namespace

std::string os_arch() {
    const auto names = system_names();
    if (!names) {
        return "unknown";
    }
    const std::string_view machine = names->machine;
    // Examples: amd64 gives x86_64, i686 gives x86 (four characters, 'i', then "86"), armv7l gives
    // arm. x86_64 and aarch64 pass through unchanged.
    if (machine == "amd64") {
        return "x86_64";
    }
    if (machine == "arm64") {
        return "aarch64";
    }
    if (machine.size() == 4 && machine.front() == 'i' && machine.ends_with("86")) {
        return "x86";
    }
    if (machine.starts_with("armv")) {
        return "arm";
    }
    return std::string(machine);
}

std::optional<std::string> os_locale() {
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        // Unset or empty variables are skipped; the first one set decides alone, even when it
        // yields no tag.
        if (value == nullptr || *value == '\0') {
            continue;
        }
        // "de_DE.UTF-8@euro": the language and region only, joined by "-".
        std::string tag(value);
        // "de_DE.UTF-8@euro" becomes "de_DE"; ".UTF-8" becomes empty and answers none.
        tag = tag.substr(0, tag.find_first_of(".@"));
        if (tag.empty() || tag == "C" || tag == "POSIX") {
            return std::nullopt;
        }
        std::ranges::replace(tag, '_', '-');
        // The page takes it for a language tag: its formatters throw on a malformed one.
        if (!is_language_tag(tag)) {
            return std::nullopt;
        }
        return tag;
    }
    return std::nullopt;
}

std::unique_ptr<Plugin> make_os_plugin() {
    return std::make_unique<OsPlugin>();
}

} // namespace appshell
