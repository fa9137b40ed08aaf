#include "shell/src/lib/plugins.hpp"

namespace zuvo::shell {

void add_plugins(appshell::Builder& builder) {
    (void)builder;
}

} // namespace zuvo::shell
