// A program that starts itself anew once through the process control and then
// reports what the new start received: its arguments on stdout and whether the
// descriptor it opened before the new start was still open. With "program-path
// CHANGE" it changes its own file as an update or an upgrade does (see
// change_program_file) and reports the program path it finds then; with
// "restart-after CHANGE" it starts anew after the change. The new start also says
// whether it runs the file that now lies at the path it was started from.
#include "appshell/core/process_control.hpp"
#include "appshell/testing/program_file_change.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/stat.h>

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "exit") == 0) {
        std::printf("before exit");
        appshell::end_process(argc >= 3 ? std::atoi(argv[2]) : 0);
    }
    const std::string_view mode = argc >= 3 ? argv[2] : "";
    if (argc >= 2 && std::strcmp(argv[1], "program-path") == 0) {
        if (!appshell::testing::change_program_file(argv[0], mode)) {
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
            !appshell::testing::change_program_file(argv[0], mode)) {
            return 1;
        }
        const auto failed = appshell::replace_process_with_new_start();
        std::fprintf(stderr, "%s\n", failed.error().c_str());
        return 1;
    }
    const int descriptor = std::atoi(std::getenv("PROBE_DESCRIPTOR"));
    std::printf("descriptor %s\n", fcntl(descriptor, F_GETFD) == -1 ? "closed" : "open");
    // A new start of the old file would bring back the program an update replaced.
    struct stat running {};
    struct stat at_path {};
    const bool same = ::stat("/proc/self/exe", &running) == 0 && ::stat(argv[0], &at_path) == 0 &&
                      running.st_dev == at_path.st_dev && running.st_ino == at_path.st_ino;
    std::printf("%s\n", same ? "runs the file at its start path" : "runs another file");
    for (int index = 1; index < argc; ++index) {
        std::printf("[%s]\n", argv[index]);
    }
    return 23;
}
