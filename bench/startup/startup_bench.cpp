// Start-up of the real program against a bare web view, alternated in one run.
//   startup_bench RUNS CLIENT BARE [NAME=CLIENT...]
// Each start gets a fresh home folder (a first start) on the X display of the
// environment. The bench watches the program's window from outside, as a user
// would: it reads the window's pixels every few milliseconds and notes when the
// window maps, when it first shows the page's dark background, and when the tab
// bar's icons are drawn (the home screen; the bare page draws three marks in the
// same place). Between the dark start screen and the home screen it counts the
// frames that show neither: a blank window of another colour, or a screen drawn in
// part. Eight seconds later it adds up the proportional memory (PSS) of the program
// and every process below it. Further clients (another build of the program, say)
// are started in turn with the two.
#include "tools/window-watch/window_watch.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace window_watch = zuvo::window_watch;
using Clock = std::chrono::steady_clock;

constexpr auto poll_interval = std::chrono::milliseconds(4);
constexpr auto start_limit = std::chrono::seconds(30);
constexpr auto rest_delay = std::chrono::seconds(8);

struct Start {
    double mapped_ms = 0;
    std::optional<double> page_ms;
    std::optional<double> drawn_ms;
    bool first_frame_page = false;
    // Frames read between the start screen and the home screen that show neither.
    std::size_t blank_between = 0;
    std::size_t partly_drawn_between = 0;
    std::string first_blank_colour; // "#rrggbb"
    double pss_mib = 0;
    std::size_t processes = 0;
    std::string pss_by_process; // "name MiB" of each process, where the memory is
};

double since(Clock::time_point from) {
    return std::chrono::duration<double, std::milli>(Clock::now() - from).count();
}

long parent_of(const fs::path& proc) {
    std::ifstream in(proc / "stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto close = stat.rfind(')');
    if (close == std::string::npos) {
        return -1;
    }
    std::istringstream fields(stat.substr(close + 2));
    std::string state;
    long parent = -1;
    fields >> state >> parent;
    return parent;
}

std::vector<long> process_tree(long root) {
    std::vector<long> tree{root};
    for (std::size_t i = 0; i < tree.size(); ++i) {
        for (const auto& entry : fs::directory_iterator("/proc")) {
            const auto name = entry.path().filename().string();
            if (!name.empty() && std::isdigit(static_cast<unsigned char>(name[0])) &&
                parent_of(entry.path()) == tree[i]) {
                tree.push_back(std::stol(name));
            }
        }
    }
    return tree;
}

std::string process_name(long pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(in, name);
    return name;
}

long pss_kib(long pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string line;
    while (std::getline(in, line)) {
        if (line.starts_with("Pss:")) {
            return std::stol(line.substr(4));
        }
    }
    return 0;
}

// An X error (a window that went away between two requests) is no reason to stop.
int ignore_x_error(Display*, XErrorEvent*) {
    return 0;
}

pid_t launch(const std::string& program, const fs::path& home) {
    fs::remove_all(home);
    fs::create_directories(home);
    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
        setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
        unsetenv("SENTRY_DSN");
        if (std::freopen("/dev/null", "w", stdout) == nullptr ||
            std::freopen((home / "stderr.log").c_str(), "w", stderr) == nullptr) {
            _exit(126);
        }
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

void stop(pid_t pid) {
    for (const long member : process_tree(pid)) {
        kill(static_cast<pid_t>(member), SIGKILL);
    }
    kill(-pid, SIGKILL);
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

Start measure(Display* display, const std::string& program, const fs::path& home) {
    Start start;
    const auto begun = Clock::now();
    const pid_t pid = launch(program, home);
    std::optional<Window> window;
    window_watch::StartWatch watch;
    while (Clock::now() - begun < start_limit && !start.drawn_ms) {
        if (!window) {
            window = window_watch::mapped_window_of(display, pid);
            if (window) {
                start.mapped_ms = since(begun);
            }
        }
        if (window) {
            if (const auto frame = window_watch::read_frame(display, *window)) {
                if (frame->page_background && !start.page_ms) {
                    start.page_ms = since(begun);
                }
                if (watch.take(*frame)) {
                    start.drawn_ms = since(begun);
                }
            }
        }
        if (!start.drawn_ms) {
            std::this_thread::sleep_for(poll_interval);
        }
    }
    start.first_frame_page = watch.first_frame_page();
    start.blank_between = watch.blank_between();
    start.partly_drawn_between = watch.partly_drawn_between();
    start.first_blank_colour = watch.first_blank_colour();
    if (start.drawn_ms) {
        std::this_thread::sleep_for(rest_delay);
        const auto tree = process_tree(pid);
        start.processes = tree.size();
        long kib = 0;
        for (const long member : tree) {
            const long own = pss_kib(member);
            kib += own;
            char part[64];
            std::snprintf(part, sizeof part, "%s%s %.1f", start.pss_by_process.empty() ? "" : ", ",
                          process_name(member).c_str(), static_cast<double>(own) / 1024.0);
            start.pss_by_process += part;
        }
        start.pss_mib = static_cast<double>(kib) / 1024.0;
    }
    stop(pid);
    return start;
}

double median(std::vector<double> values) {
    std::ranges::sort(values);
    const auto n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Series {
    std::string name;
    std::string program;
    std::vector<Start> starts;

    std::vector<double> drawn() const {
        std::vector<double> values;
        for (const auto& s : starts) {
            values.push_back(*s.drawn_ms);
        }
        return values;
    }
    std::vector<double> pss() const {
        std::vector<double> values;
        for (const auto& s : starts) {
            values.push_back(s.pss_mib);
        }
        return values;
    }
    // A page drawn whole in its first frame shows its background no later than that.
    std::vector<double> page() const {
        std::vector<double> values;
        for (const auto& s : starts) {
            values.push_back(s.page_ms.value_or(*s.drawn_ms));
        }
        return values;
    }
    std::vector<double> mapped() const {
        std::vector<double> values;
        for (const auto& s : starts) {
            values.push_back(s.mapped_ms);
        }
        return values;
    }
};

void print_row(const char* what, const std::vector<double>& values, const char* unit) {
    const auto [low, high] = std::ranges::minmax(values);
    std::printf("  %-28s median %7.1f %s  (range %.1f to %.1f)\n", what, median(values), unit, low,
                high);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: startup_bench RUNS CLIENT BARE [NAME=CLIENT...]\n");
        return 2;
    }
    const int runs = std::atoi(argv[1]);
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr || runs < 1) {
        std::fprintf(stderr, "startup_bench: no X display, or no runs\n");
        return 2;
    }
    XSetErrorHandler(ignore_x_error);
    const fs::path work =
        fs::temp_directory_path() / ("zuvo-startup-bench-" + std::to_string(getpid()));

    std::vector<Series> all{{"client", argv[2], {}}, {"bare web view", argv[3], {}}};
    for (int i = 4; i < argc; ++i) {
        const std::string named = argv[i];
        const auto equals = named.find('=');
        if (equals == std::string::npos || equals == 0) {
            std::fprintf(stderr, "startup_bench: %s is not NAME=CLIENT\n", named.c_str());
            return 2;
        }
        all.push_back({named.substr(0, equals), named.substr(equals + 1), {}});
    }
    for (int run = 0; run < runs; ++run) {
        // Turn which one goes first, so that none always meets a warmer machine.
        for (std::size_t turn = 0; turn < all.size(); ++turn) {
            Series& series = all[(turn + static_cast<std::size_t>(run)) % all.size()];
            const auto start = measure(display, series.program, work / "home");
            if (!start.drawn_ms) {
                std::fprintf(stderr, "startup_bench: %s drew nothing within %lld s (log in %s)\n",
                             series.name.c_str(), static_cast<long long>(start_limit.count()),
                             (work / "home" / "stderr.log").c_str());
                return 1;
            }
            std::printf("%-14s run %d: mapped %6.0f ms, page %6.0f ms, drawn %6.0f ms, first "
                        "frame %s, between: %zu blank%s%s, %zu partly drawn; PSS %6.1f MiB in "
                        "%zu processes (%s)\n",
                        series.name.c_str(), run + 1, start.mapped_ms, start.page_ms.value_or(-1),
                        *start.drawn_ms, start.first_frame_page ? "page " : "empty",
                        start.blank_between, start.blank_between > 0 ? " from " : "",
                        start.first_blank_colour.c_str(), start.partly_drawn_between, start.pss_mib,
                        start.processes, start.pss_by_process.c_str());
            std::fflush(stdout);
            series.starts.push_back(start);
        }
    }
    fs::remove_all(work);

    for (const Series& series : all) {
        std::size_t empty = 0;
        std::size_t with_blank = 0;
        for (const auto& s : series.starts) {
            empty += s.first_frame_page ? 0 : 1;
            with_blank += s.blank_between > 0 ? 1 : 0;
        }
        std::printf("%s (%d starts, %zu with an empty first frame, %zu with a blank frame of "
                    "another colour between the start screen and the home screen):\n",
                    series.name.c_str(), runs, empty, with_blank);
        print_row("window mapped", series.mapped(), "ms");
        print_row("page background shown", series.page(), "ms");
        print_row("home screen drawn", series.drawn(), "ms");
        print_row("PSS at rest", series.pss(), "MiB");
    }
    const Series& bare = all[1];
    for (const Series& series : all) {
        if (&series != &bare) {
            std::printf("ratio %s / bare: drawn %.2f, PSS %.2f (medians)\n", series.name.c_str(),
                        median(series.drawn()) / median(bare.drawn()),
                        median(series.pss()) / median(bare.pss()));
        }
    }
    XCloseDisplay(display);
    return 0;
}
