#pragma once

// For targets of readers of the environment: the input sets the variables. It is cut at NUL
// bytes, one piece per variable in order; a piece that begins with 0x01, or one the input is
// too short for, leaves its variable unset.

#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zuvo::fuzz {

// setenv keeps every value it was ever given, and a run sets millions: the values live here
// instead, one buffer per variable, handed to the environment as they are.
inline void set_variable(const char* name, std::string_view value) {
    static std::map<std::string, std::string> buffers;
    std::string& entry = buffers[name];
    entry.assign(name).append("=").append(value);
    ::putenv(entry.data());
}

inline std::vector<std::optional<std::string>> set_environment(std::string_view input,
                                                               std::vector<const char*> names) {
    std::vector<std::optional<std::string>> values;
    bool more = true;
    for (const char* name : names) {
        const auto cut = input.find('\0');
        const auto piece = input.substr(0, cut);
        if (more && !piece.starts_with('\x01')) {
            values.emplace_back(piece);
            set_variable(name, piece);
        } else {
            values.emplace_back();
            ::unsetenv(name);
        }
        more = cut != std::string_view::npos;
        input = more ? input.substr(cut + 1) : std::string_view{};
    }
    return values;
}

} // namespace zuvo::fuzz
