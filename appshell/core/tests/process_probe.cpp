// A program that starts itself anew once through the process control and then
// reports what the new start received: its arguments on stdout and whether the
// descriptor it opened before the new start was still open.
#include "appshell/core/process_control.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "exit") == 0) {
        std::printf("before exit");
        appshell::end_process(argc >= 3 ? std::atoi(argv[2]) : 0);
    }
    if (std::getenv("PROBE_RESTARTED") == nullptr) {
        setenv("PROBE_RESTARTED", "1", 1);
        const int kept = open("/dev/null", O_RDONLY);
        setenv("PROBE_DESCRIPTOR", std::to_string(kept).c_str(), 1);
        const auto failed = appshell::replace_process_with_new_start();
        std::fprintf(stderr, "%s\n", failed.error().c_str());
        return 1;
    }
    const int descriptor = std::atoi(std::getenv("PROBE_DESCRIPTOR"));
    std::printf("descriptor %s\n", fcntl(descriptor, F_GETFD) == -1 ? "closed" : "open");
    for (int index = 1; index < argc; ++index) {
        std::printf("[%s]\n", argv[index]);
    }
    return 23;
}
