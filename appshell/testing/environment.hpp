#pragma once

#include <cstdlib>

namespace appshell::testing {

// Sets the environment variable, or removes it when the value is null.
inline void set_or_unset_env(const char* name, const char* value) {
    if (value != nullptr) {
        ::setenv(name, value, 1);
    } else {
        ::unsetenv(name);
    }
}

} // namespace appshell::testing
