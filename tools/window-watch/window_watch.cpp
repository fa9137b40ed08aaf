#include "tools/window-watch/window_watch.hpp"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

namespace zuvo::window_watch {

namespace {

// How far a read pixel may stray from the page's background.
constexpr int colour_tolerance = 8;

// The tab bar: 49 px high, 7 px above the window's bottom edge; its icons are 22 px
// high around its middle. A row band inside the icons, compared with the bar's own
// colour near its left end, holds many differing pixels once the icons are drawn.
constexpr int icon_band_top = 7 + 49 / 2 + 8;    // from the bottom edge
constexpr int icon_band_bottom = 7 + 49 / 2 - 8; // from the bottom edge
constexpr int bar_reference_x = 40;
constexpr int contrast = 50;
constexpr long drawn_pixels = 40;

// The big switch's middle ring, at the window's middle 248 px above its bottom edge.
constexpr int switch_ring_from_bottom = 248;

// A frame counts as blank when this share of its pixels has one colour.
constexpr double blank_share = 0.98;
// The start screen: the page's background all over, but for its faint logo.
constexpr double start_screen_share = 0.95;

std::optional<pid_t> window_pid(Display* display, Window window) {
    const Atom pid_atom = XInternAtom(display, "_NET_WM_PID", False);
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
    std::optional<pid_t> pid;
    if (count == 1 && format == 32) {
        pid = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data));
    }
    XFree(data);
    return pid;
}

int luma(Rgb c) {
    return (c.red * 299 + c.green * 587 + c.blue * 114) / 1000;
}

bool near(Rgb c, Rgb page) {
    return std::abs(c.red - page.red) <= colour_tolerance &&
           std::abs(c.green - page.green) <= colour_tolerance &&
           std::abs(c.blue - page.blue) <= colour_tolerance;
}

// The share of the page's background, and the one colour of a blank window. Every
// second pixel of every second row is enough.
void read_colours(XImage* image, int width, int height, Rgb page_colour, Frame& frame) {
    long pixels = 0;
    long page = 0;
    std::vector<std::pair<unsigned long, long>> counts; // few colours on a blank frame
    for (int y = 0; y < height; y += 2) {
        for (int x = 0; x < width; x += 2) {
            ++pixels;
            const unsigned long value = XGetPixel(image, x, y) & 0xffffff;
            page += near(pixel_of(image, x, y), page_colour) ? 1 : 0;
            auto found = std::ranges::find(counts, value, &std::pair<unsigned long, long>::first);
            if (found != counts.end()) {
                ++found->second;
            } else if (counts.size() < 64) {
                counts.emplace_back(value, 1);
            }
        }
    }
    if (pixels == 0) {
        return;
    }
    frame.start_screen =
        static_cast<double>(page) >= start_screen_share * static_cast<double>(pixels);
    const auto most = std::ranges::max_element(counts, {}, &std::pair<unsigned long, long>::second);
    if (most != counts.end() &&
        static_cast<double>(most->second) >= blank_share * static_cast<double>(pixels)) {
        frame.blank =
            Rgb{static_cast<int>((most->first >> 16) & 0xff),
                static_cast<int>((most->first >> 8) & 0xff), static_cast<int>(most->first & 0xff)};
    }
}

bool tab_bar_drawn(XImage* image, int width, int height) {
    const int top = height - icon_band_top;
    const int rows = icon_band_top - icon_band_bottom;
    const int reference = luma(pixel_of(image, bar_reference_x, top + rows / 2));
    long differing = 0;
    for (int y = top; y < top + rows; ++y) {
        for (int x = bar_reference_x; x < width - bar_reference_x; ++x) {
            if (std::abs(luma(pixel_of(image, x, y)) - reference) > contrast) {
                ++differing;
            }
        }
    }
    return differing >= drawn_pixels;
}

} // namespace

Rgb pixel_of(XImage* image, int x, int y) {
    const unsigned long value = XGetPixel(image, x, y);
    return {static_cast<int>((value >> 16) & 0xff), static_cast<int>((value >> 8) & 0xff),
            static_cast<int>(value & 0xff)};
}

std::string hex_of(Rgb colour) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", colour.red & 0xff, colour.green & 0xff,
                  colour.blue & 0xff);
    return text;
}

std::optional<Window> mapped_window_of(Display* display, pid_t pid) {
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

std::optional<Frame> read_frame(Display* display, Window window, Rgb page) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes)) {
        return std::nullopt;
    }
    const int width = attributes.width;
    const int height = attributes.height;
    if (width <= 2 * bar_reference_x || height <= icon_band_top) {
        return std::nullopt;
    }
    XImage* image = XGetImage(display, window, 0, 0, width, height, AllPlanes, ZPixmap);
    if (image == nullptr) {
        return std::nullopt;
    }
    Frame frame;
    frame.page_background = near(pixel_of(image, 20, height / 4), page);
    read_colours(image, width, height, page, frame);
    frame.tab_bar = tab_bar_drawn(image, width, height);
    frame.switch_rings = frame.page_background &&
                         !near(pixel_of(image, width / 2, height - switch_ring_from_bottom), page);
    XDestroyImage(image);
    return frame;
}

bool StartWatch::take(const Frame& frame) {
    if (!any_read_) {
        first_frame_page_ = frame.page_background || frame.tab_bar;
        any_read_ = true;
    }
    if (frame.switch_rings && !frame.tab_bar) {
        ++switch_without_icons_;
    }
    if (home_drawn_) {
        return true;
    }
    if (frame.tab_bar) {
        home_drawn_ = true;
    } else if (frame.start_screen) {
        start_screen_seen_ = true;
    } else if (start_screen_seen_ && frame.blank) {
        if (blank_between_++ == 0) {
            first_blank_colour_ = hex_of(*frame.blank);
        }
    } else if (start_screen_seen_) {
        ++partly_drawn_between_;
    }
    return home_drawn_;
}

} // namespace zuvo::window_watch
