/*
 * Builds the text of an XDG desktop entry that starts one program, and finds the per-user folder
 * where autostart entries live. The program path is escaped twice: first by the Exec key's own
 * quoting rules, then as a general string value like the Name. The folder comes from
 * XDG_CONFIG_HOME, else HOME, else the password database.
 */
#include "appshell/plugins/autostart/desktop_entry.hpp"

#include <cstdlib>
#include <fmt/format.h>
#include <optional>
#include <pwd.h>
#include <unistd.h>

namespace appshell::autostart {

namespace {

bool is_control(char c) {
    const auto byte = static_cast<unsigned char>(c);
    // These are the C0 controls below 0x20 plus DEL.
    return byte < 0x20 || byte == 0x7f;
}

// A string value: backslash, line ends and tabs written as escapes.
std::string string_value(std::string_view text) {
    // Every other byte, UTF-8 included, is copied unchanged.
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::optional<std::filesystem::path> absolute_variable(const char* name) {
    const char* value = std::getenv(name);
    // Only absolute values count; empty or relative ones are ignored, as the XDG base directory
    // rules ask.
    if (value == nullptr || *value == '\0' || value[0] != '/') {
        return std::nullopt;
    }
    return std::filesystem::path(value);
}

} // namespace

std::expected<std::string, std::string> exec_value(const std::filesystem::path& program) {
    const std::string path = program.string();
    std::string quoted = "\"";
    for (const char c : path) {
        // A path holding a control character is refused rather than escaped.
        if (is_control(c)) {
            return std::unexpected(
                fmt::format("The program path {:?} cannot be written in a desktop entry", path));
        }
        // For /opt/a$b the quoted value is "/opt/a\$b". string_value then doubles the backslash,
        // so the file holds "/opt/a\\$b".
        if (c == '"' || c == '`' || c == '$' || c == '\\') {
            quoted += '\\';
        }
        // A percent sign starts a field code in Exec, so a literal one is doubled.
        quoted += c == '%' ? std::string("%%") : std::string(1, c);
    }
    quoted += '"';
    return string_value(quoted);
}

std::expected<std::string, std::string> desktop_entry(std::string_view name,
                                                      const std::filesystem::path& program) {
    const auto exec = exec_value(program);
    if (!exec) {
        return std::unexpected(exec.error());
    }
    return fmt::format("[Desktop Entry]\n"
                       "Type=Application\n"
                       "Version=1.0\n"
                       "Name={}\n"
                       "Exec={}\n"
                       "Terminal=false\n"
                       "StartupNotify=false\n",
                       string_value(name), *exec);
}

std::expected<std::filesystem::path, std::string> autostart_folder() {
    if (auto config = absolute_variable("XDG_CONFIG_HOME")) {
        return *config / "autostart";
    }
    auto home = absolute_variable("HOME");
    if (!home) {
        // Without a usable HOME, the home folder is read from the user's password entry.
        if (const passwd* user = ::getpwuid(::getuid()); user != nullptr && user->pw_dir) {
            home = std::filesystem::path(user->pw_dir);
        }
    }
    if (!home) {
        return std::unexpected("Cannot find the user's configuration folder");
    }
    // With neither variable usable, this is the home folder's .config/autostart.
    return *home / ".config" / "autostart";
}

} // namespace appshell::autostart
