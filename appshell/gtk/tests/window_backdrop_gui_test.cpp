// The real window under Xvfb with a page that has not drawn yet: a transparent
// window with a backdrop shows it from the moment it maps (before the toolkit's
// first frame) and after drawing, inside its rounded corners; without one it
// shows nothing. A page that leaves its pixels clear (as a page does before it has
// painted) still shows the backdrop beneath them. Rounded corners need a compositing
// manager: without one the screen shows clear pixels black, so the window and its
// page draw their corners square, and they follow compositing as it starts and stops.
#include "appshell/gtk/webview_window.hpp"

#include <algorithm>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <memory>
#include <thread>
#include <vector>

// After the test headers: Xlib defines macros such as None.
#include <X11/Xlib.h>

namespace {

using namespace appshell;

constexpr guint8 red = 0x1a, green = 0x1f, blue = 0x26;

struct Pixel {
    guint8 r, g, b, a;
};

// Reads one pixel of the window back from the display server.
Pixel pixel_at(GdkWindow* window, int x, int y) {
    GdkPixbuf* pixbuf = gdk_pixbuf_get_from_window(window, x, y, 1, 1);
    if (pixbuf == nullptr) {
        return {0, 0, 0, 0};
    }
    const guint8* p = gdk_pixbuf_read_pixels(pixbuf);
    const Pixel pixel{p[0], p[1], p[2], gdk_pixbuf_get_has_alpha(pixbuf) ? p[3] : guint8{255}};
    g_object_unref(pixbuf);
    return pixel;
}

std::ostream& operator<<(std::ostream& out, Pixel p) {
    return out << int{p.r} << "," << int{p.g} << "," << int{p.b} << "," << int{p.a};
}

bool is_backdrop(Pixel p) {
    return p.r == red && p.g == green && p.b == blue;
}

// Runs the toolkit until `done` holds, for at most `bound`.
bool drawn_until(const std::function<bool()>& done,
                 std::chrono::seconds bound = std::chrono::seconds(30)) {
    const auto until = std::chrono::steady_clock::now() + bound;
    while (std::chrono::steady_clock::now() < until) {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        gdk_display_sync(gdk_display_get_default());
        if (done()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

WindowSettings settings(bool with_backdrop) {
    WindowSettings window;
    window.label = "main";
    window.width = 450;
    window.height = 715;
    window.resizable = false;
    window.decorations = false;
    window.transparent = true;
    window.visible = false;
    if (with_backdrop) {
        window.backdrop = WindowSettings::Backdrop{"#1a1f26", 8};
    }
    return window;
}

struct Shown {
    Pixel mapped_inside, mapped_corner, drawn_inside, drawn_corner;
};

// Maps a window whose web view never loads a page, reading it once before the
// toolkit has drawn anything and once after it has.
Shown show_window(bool with_backdrop) {
    auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new());
    WebviewWindow window(settings(with_backdrop), view, Image{},
                         {[](WindowEvent&) {}, [] {},
                          [](std::string_view) { return std::optional<std::string>{}; }});
    window.show();
    gdk_display_sync(gdk_display_get_default());
    Shown shown{};
    shown.mapped_inside = pixel_at(window.gdk_window(), 225, 300);
    shown.mapped_corner = pixel_at(window.gdk_window(), 0, 0);
    // Let the toolkit draw its frames.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    while (std::chrono::steady_clock::now() < until) {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    gdk_display_sync(gdk_display_get_default());
    shown.drawn_inside = pixel_at(window.gdk_window(), 225, 300);
    shown.drawn_corner = pixel_at(window.gdk_window(), 0, 0);
    return shown;
}

// A compositing manager of the screen as the toolkit learns of one: the owner of the
// screen's compositing selection, for as long as it lives. Made and gone once the
// toolkit has heard of it.
class CompositingManager {
  public:
    CompositingManager() : display_(XOpenDisplay(nullptr), XCloseDisplay) {
        Display* display = display_.get();
        owner_ = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
        XSetSelectionOwner(display, XInternAtom(display, "_NET_WM_CM_S0", False), owner_,
                           CurrentTime);
        XSync(display, False);
        EXPECT_TRUE(drawn_until(composited)) << "the toolkit never heard of the compositor";
    }
    ~CompositingManager() {
        XDestroyWindow(display_.get(), owner_);
        XSync(display_.get(), False);
        EXPECT_TRUE(drawn_until([] { return !composited(); }))
            << "the toolkit never heard that the compositor went";
    }
    CompositingManager(const CompositingManager&) = delete;
    CompositingManager& operator=(const CompositingManager&) = delete;

  private:
    static bool composited() { return gdk_screen_is_composited(gdk_screen_get_default()); }

    std::unique_ptr<Display, int (*)(Display*)> display_;
    Window owner_ = 0;
};

TEST(WindowBackdropGui, ATransparentWindowShowsItsBackdropFromTheMapOnWithinRoundedCorners) {
    const CompositingManager compositor;
    const Shown shown = show_window(true);
    EXPECT_TRUE(is_backdrop(shown.mapped_inside));
    EXPECT_EQ(shown.mapped_inside.a, 255);
    EXPECT_FALSE(is_backdrop(shown.mapped_corner));
    EXPECT_EQ(shown.mapped_corner.a, 0);
    EXPECT_TRUE(is_backdrop(shown.drawn_inside));
    EXPECT_FALSE(is_backdrop(shown.drawn_corner));
    EXPECT_EQ(shown.drawn_corner.a, 0);
}

struct Page {
    WebKitWebView* view;
    std::unique_ptr<WebviewWindow> window;
};

// Shows a transparent window with a backdrop and loads `html` into it.
Page show_page(const char* html) {
    auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new());
    // As the program draws without a GPU.
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    auto window = std::make_unique<WebviewWindow>(
        settings(true), view, Image{},
        WebviewWindow::Callbacks{[](WindowEvent&) {}, [] {},
                                 [](std::string_view) { return std::optional<std::string>{}; }});
    window->show();
    webkit_web_view_load_html(view, html, "about:blank");
    return {view, std::move(window)};
}

// A clear page with one red square; the square shows once the page has drawn.
constexpr const char* clear_page =
    "<!doctype html><html><body style='margin:0;background:transparent'>"
    "<div style='position:fixed;left:20px;top:20px;width:40px;height:40px;background:#f00'>"
    "</div></body></html>";

TEST(WindowBackdropGui, APageThatLeavesItsPixelsClearShowsTheBackdropBeneath) {
    const CompositingManager compositor;
    const auto page = show_page(clear_page);
    GdkWindow* window = page.window->gdk_window();
    const auto is_red = [](Pixel p) { return p.r == 0xff && p.g == 0 && p.b == 0; };
    ASSERT_TRUE(drawn_until([&] { return is_red(pixel_at(window, 40, 40)); }))
        << "the page never drew";
    const Pixel inside = pixel_at(window, 225, 300);
    EXPECT_TRUE(is_backdrop(inside)) << inside;
    EXPECT_EQ(inside.a, 255);
    EXPECT_EQ(pixel_at(window, 0, 0).a, 0);
}

// A page with rounded corners of its own, as the program's page has them.
constexpr const char* rounded_page =
    "<!doctype html><html><head><style>html,body{margin:0;height:100%;border-radius:8px;"
    "overflow:hidden;background:#0000ff}</style></head><body></body></html>";

bool is_page(Pixel p) {
    return p.r == 0 && p.g == 0 && p.b == 0xff && p.a == 255;
}

// The four corner pixels of a 450 x 715 window.
std::vector<Pixel> corners(GdkWindow* window) {
    return {pixel_at(window, 0, 0), pixel_at(window, 449, 0), pixel_at(window, 0, 714),
            pixel_at(window, 449, 714)};
}

bool all_corners(GdkWindow* window, const std::function<bool(Pixel)>& is) {
    const auto shown = corners(window);
    return std::ranges::all_of(shown, is);
}

TEST(WindowBackdropGui, WithoutACompositingManagerTheCornersAreSquareInThePageColours) {
    const auto page = show_page(rounded_page);
    GdkWindow* window = page.window->gdk_window();
    // From the map on, before the page has drawn: the backdrop, square.
    const auto mapped = corners(window);
    EXPECT_TRUE(std::ranges::all_of(mapped, [](Pixel p) { return is_backdrop(p) || is_page(p); }))
        << mapped[0];
    ASSERT_TRUE(drawn_until([&] { return is_page(pixel_at(window, 225, 300)); }))
        << "the page never drew";
    EXPECT_TRUE(drawn_until([&] { return all_corners(window, is_page); })) << corners(window)[0];
}

TEST(WindowBackdropGui, TheCornersFollowCompositingAsItStartsAndStops) {
    const auto page = show_page(rounded_page);
    GdkWindow* window = page.window->gdk_window();
    ASSERT_TRUE(drawn_until([&] { return all_corners(window, is_page); }))
        << "no square corners without a compositing manager";
    const auto clear = [](Pixel p) { return p.a == 0; };
    {
        const CompositingManager compositor;
        EXPECT_TRUE(drawn_until([&] { return all_corners(window, clear); }))
            << "the corners stayed square with a compositing manager";
        EXPECT_TRUE(is_page(pixel_at(window, 225, 300)));
    }
    EXPECT_TRUE(drawn_until([&] { return all_corners(window, is_page); }))
        << "the corners stayed clear once the compositing manager had gone";
}

TEST(WindowBackdropGui, WithoutABackdropTheWindowStaysClear) {
    const Shown shown = show_window(false);
    EXPECT_FALSE(is_backdrop(shown.mapped_inside));
    EXPECT_FALSE(is_backdrop(shown.drawn_inside));
}

} // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
