// Starts crash reporting as the program does and then fails fatally:
//   crash-fatal-child <address> <message>
#include "common/util/fatal.hpp"
#include "shell/src/lib/crash_reporting.hpp"

int main(int argc, char** argv) {
    if (argc != 3) {
        return 2;
    }
    auto reporting = zuvo::shell::start_crash_reporting({argv[1], "zuvo@0.9.0", "production"});
    zuvo::fatal(argv[2]);
}
