// Start-up of the real program against a bare web view, alternated in one run.
//   startup_bench RUNS CLIENT BARE
// Each start gets a fresh home folder (a first start) on the X display of the
// environment. The bench watches the program's window from outside, as a user
// would: it reads the window's pixels every few milliseconds and notes when the
// window maps, when it first shows the page's dark background, and when the tab
// bar's icons are drawn (the home screen; the bare page draws three marks in the
// same place). Eight seconds later it adds up the proportional memory (PSS) of the
// program and every process below it.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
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
using Clock = std::chrono::steady_clock;

constexpr auto poll_interval = std::chrono::milliseconds(4);
constexpr auto start_limit = std::chrono::seconds(30);
constexpr auto rest_delay = std::chrono::seconds(8);

// The page's background (#1a1f26) and how far a read pixel may stray from it.
constexpr int page_red = 0x1a;
constexpr int page_green = 0x1f;
constexpr int page_blue = 0x26;
constexpr int colour_tolerance = 8;

// The tab bar: 49 px high, 7 px above the window's bottom edge; its icons are 22 px
// high around its middle. A row band inside the icons, compared with the bar's own
// colour near its left end, holds many differing pixels once the icons are drawn.
constexpr int icon_band_top = 7 + 49 / 2 + 8;    // from the bottom edge
constexpr int icon_band_bottom = 7 + 49 / 2 - 8; // from the bottom edge
constexpr int bar_reference_x = 40;
constexpr int contrast = 50;
constexpr long drawn_pixels = 40;

struct Start {
    double mapped_ms = 0;
    std::optional<double> page_ms;
    std::optional<double> drawn_ms;
    bool first_frame_page = false;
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

std::optional<long> window_pid(Display* display, Window window) {
    static const Atom pid_atom = XInternAtom(display, "_NET_WM_PID", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long left = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format,
                           &count, &left, &data) != Success ||
        data == nullptr) {
        return std::nullopt;
    }
    std::optional<long> pid;
    if (count == 1 && format == 32) {
        pid = static_cast<long>(*reinterpret_cast<unsigned long*>(data));
    }
    XFree(data);
    return pid;
}

// The mapped top-level window of the process, if it has one yet.
std::optional<Window> mapped_window_of(Display* display, long pid) {
    Window root_return = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root_return, &parent, &children,
                    &count)) {
        return std::nullopt;
    }
    std::optional<Window> found;
    for (unsigned i = 0; i < count && !found; ++i) {
        XWindowAttributes attributes;
        if (window_pid(display, children[i]) == pid &&
            XGetWindowAttributes(display, children[i], &attributes) &&
            attributes.map_state == IsViewable) {
            found = children[i];
        }
    }
    if (children != nullptr) {
        XFree(children);
    }
    return found;
}

struct Rgb {
    int red, green, blue;
};

Rgb pixel_of(XImage* image, int x, int y) {
    const unsigned long value = XGetPixel(image, x, y);
    return {static_cast<int>((value >> 16) & 0xff), static_cast<int>((value >> 8) & 0xff),
            static_cast<int>(value & 0xff)};
}

int luma(Rgb c) {
    return (c.red * 299 + c.green * 587 + c.blue * 114) / 1000;
}

bool is_page_background(Rgb c) {
    return std::abs(c.red - page_red) <= colour_tolerance &&
           std::abs(c.green - page_green) <= colour_tolerance &&
           std::abs(c.blue - page_blue) <= colour_tolerance;
}

// An X error (a window that went away between two requests) is no reason to stop.
int ignore_x_error(Display*, XErrorEvent*) {
    return 0;
}

struct Frame {
    bool page_background = false;
    bool tab_bar = false;
};

std::optional<Frame> read_frame(Display* display, Window window) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes)) {
        return std::nullopt;
    }
    const int width = attributes.width;
    const int height = attributes.height;
    const int top = height - icon_band_top;
    const int rows = icon_band_top - icon_band_bottom;
    if (width <= bar_reference_x || top <= 0) {
        return std::nullopt;
    }
    Frame frame;
    if (XImage* sample = XGetImage(display, window, 20, height / 4, 1, 1, AllPlanes, ZPixmap)) {
        frame.page_background = is_page_background(pixel_of(sample, 0, 0));
        XDestroyImage(sample);
    }
    XImage* band = XGetImage(display, window, 0, top, width, rows, AllPlanes, ZPixmap);
    if (band == nullptr) {
        return frame;
    }
    const int reference = luma(pixel_of(band, bar_reference_x, rows / 2));
    long differing = 0;
    for (int y = 0; y < rows; ++y) {
        for (int x = bar_reference_x; x < width - bar_reference_x; ++x) {
            if (std::abs(luma(pixel_of(band, x, y)) - reference) > contrast) {
                ++differing;
            }
        }
    }
    XDestroyImage(band);
    frame.tab_bar = differing >= drawn_pixels;
    return frame;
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
    bool read_any = false;
    while (Clock::now() - begun < start_limit && !start.drawn_ms) {
        if (!window) {
            window = mapped_window_of(display, pid);
            if (window) {
                start.mapped_ms = since(begun);
            }
        }
        if (window) {
            if (const auto frame = read_frame(display, *window)) {
                if (!read_any) {
                    start.first_frame_page = frame->page_background || frame->tab_bar;
                    read_any = true;
                }
                if (frame->page_background && !start.page_ms) {
                    start.page_ms = since(begun);
                }
                if (frame->tab_bar) {
                    start.drawn_ms = since(begun);
                }
            }
        }
        if (!start.drawn_ms) {
            std::this_thread::sleep_for(poll_interval);
        }
    }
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
    if (argc != 4) {
        std::fprintf(stderr, "usage: startup_bench RUNS CLIENT BARE\n");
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

    Series client{"client", argv[2], {}};
    Series bare{"bare web view", argv[3], {}};
    for (int run = 0; run < runs; ++run) {
        // Alternate which one goes first, so that neither always meets a warmer machine.
        Series* order[2] = {&client, &bare};
        if (run % 2 == 1) {
            std::swap(order[0], order[1]);
        }
        for (Series* series : order) {
            const auto start = measure(display, series->program, work / "home");
            if (!start.drawn_ms) {
                std::fprintf(stderr, "startup_bench: %s drew nothing within %lld s (log in %s)\n",
                             series->name.c_str(), static_cast<long long>(start_limit.count()),
                             (work / "home" / "stderr.log").c_str());
                return 1;
            }
            std::printf("%-14s run %d: mapped %6.0f ms, page %6.0f ms, drawn %6.0f ms, first "
                        "frame %s, PSS %6.1f MiB in %zu processes (%s)\n",
                        series->name.c_str(), run + 1, start.mapped_ms, start.page_ms.value_or(-1),
                        *start.drawn_ms, start.first_frame_page ? "page " : "empty", start.pss_mib,
                        start.processes, start.pss_by_process.c_str());
            std::fflush(stdout);
            series->starts.push_back(start);
        }
    }
    fs::remove_all(work);

    for (const Series* series : {&client, &bare}) {
        std::size_t empty = 0;
        for (const auto& s : series->starts) {
            empty += s.first_frame_page ? 0 : 1;
        }
        std::printf("%s (%d starts, %zu with an empty first frame):\n", series->name.c_str(), runs,
                    empty);
        print_row("window mapped", series->mapped(), "ms");
        print_row("page background shown", series->page(), "ms");
        print_row("home screen drawn", series->drawn(), "ms");
        print_row("PSS at rest", series->pss(), "MiB");
    }
    std::printf("ratio client / bare: drawn %.2f, PSS %.2f (medians)\n",
                median(client.drawn()) / median(bare.drawn()),
                median(client.pss()) / median(bare.pss()));
    XCloseDisplay(display);
    return 0;
}
