#pragma once

// A program's window read from outside through the X server, as a person sees it. Each
// read of the whole window tells whether it shows the page's start screen (its dark
// background, or another colour given), the home screen (the tab bar's icons drawn), or
// a blank window of one colour. `StartWatch` follows one start from the window's mapping
// to the home screen and counts the frames between the start screen and the home screen
// that show neither.
#include <X11/Xlib.h>
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <sys/types.h>

namespace zuvo::window_watch {

struct Rgb {
    int red = 0, green = 0, blue = 0;
};

// "#rrggbb".
std::string hex_of(Rgb colour);

// The colour of the image's pixel at (x, y), of a read of a window in the server's 24-bit
// colour.
Rgb pixel_of(XImage* image, int x, int y);

// The mapped top-level window of the process, if it has one yet.
std::optional<Window> mapped_window_of(Display* display, pid_t pid);

// The page's dark background.
inline constexpr Rgb dark_page{0x1a, 0x1f, 0x26};

struct Frame {
    // The page's background at a point of the upper quarter.
    bool page_background = false;
    // The start screen: the page's background nearly all over (but for its faint logo).
    bool start_screen = false;
    // The home screen: the tab bar's icons drawn.
    bool tab_bar = false;
    // The big switch's rings drawn on the page's background (on the home screen, its
    // icons with them).
    bool switch_rings = false;
    // One colour nearly all over, when it is one.
    std::optional<Rgb> blank;
};

// What the window shows now, for a page whose background is `page`; nothing when it
// cannot be read (gone, or too small).
std::optional<Frame> read_frame(Display* display, Window window, Rgb page = dark_page);

// One start, frame by frame.
class StartWatch {
  public:
    // Takes the next frame read; true once the home screen is drawn.
    bool take(const Frame& frame);

    bool home_drawn() const { return home_drawn_; }
    bool start_screen_seen() const { return start_screen_seen_; }
    // The first frame read showed the page (its background or the home screen).
    bool first_frame_page() const { return first_frame_page_; }
    // Frames after the start screen and before the home screen that show neither.
    std::size_t blank_between() const { return blank_between_; }
    std::size_t partly_drawn_between() const { return partly_drawn_between_; }
    // Frames that show the big switch's rings but not yet the tab bar's icons.
    std::size_t switch_without_icons() const { return switch_without_icons_; }
    // The colour of the first blank one, "#rrggbb"; empty when none.
    const std::string& first_blank_colour() const { return first_blank_colour_; }

  private:
    bool any_read_ = false;
    bool first_frame_page_ = false;
    bool start_screen_seen_ = false;
    bool home_drawn_ = false;
    std::size_t blank_between_ = 0;
    std::size_t partly_drawn_between_ = 0;
    std::size_t switch_without_icons_ = 0;
    std::string first_blank_colour_;
};

} // namespace zuvo::window_watch
