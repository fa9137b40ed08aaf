// A program that starts itself anew once through the process control and then
// reports what the new start received: its arguments on stdout and whether the
// descriptor it opened before the new start was still open. Its own file may be
// changed first, as an installed update or an upgrade changes it: "replaced" (a new
// file renamed over it), "replaced-linked" (the same, while a hard link keeps the
// old file) or "deleted". With "program-path MODE" it reports the program path it
// finds after the change; with "restart-after MODE" it starts anew after it.
#include "appshell/core/process_control.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <string_view>
#include <unistd.h>

namespace {

// Changes the program's own file as `mode` says; the replacement is a copy of it.
bool change_own_file(const std::string& self, std::string_view mode) {
    if (mode == "deleted") {
        return ::unlink(self.c_str()) == 0;
    }
    if (mode == "replaced-linked" && ::link(self.c_str(), (self + ".old").c_str()) != 0) {
        return false;
    }
    if (mode == "replaced" || mode == "replaced-linked") {
        std::error_code error;
        std::filesystem::copy_file(self, self + ".new", error);
        return !error && std::rename((self + ".new").c_str(), self.c_str()) == 0;
    }
    return mode.empty();
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "exit") == 0) {
        std::printf("before exit");
        appshell::end_process(argc >= 3 ? std::atoi(argv[2]) : 0);
    }
    const std::string_view mode = argc >= 3 ? argv[2] : "";
    if (argc >= 2 && std::strcmp(argv[1], "program-path") == 0) {
        if (!change_own_file(argv[0], mode)) {
            return 1;
        }
        const auto path = appshell::running_program_path();
        const auto line = appshell::read_process_command_line();
        std::printf("%s\n%s\n", path ? path->c_str() : path.error().c_str(),
                    line ? line->program.c_str() : line.error().c_str());
        return 0;
    }
    if (std::getenv("PROBE_RESTARTED") == nullptr) {
        setenv("PROBE_RESTARTED", "1", 1);
        const int kept = open("/dev/null", O_RDONLY);
        setenv("PROBE_DESCRIPTOR", std::to_string(kept).c_str(), 1);
        if (argc >= 2 && std::strcmp(argv[1], "restart-after") == 0 &&
            !change_own_file(argv[0], mode)) {
            return 1;
        }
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
