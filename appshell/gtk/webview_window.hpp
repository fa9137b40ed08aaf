#pragma once

#include "appshell/core/context.hpp"
#include "appshell/core/window_types.hpp"

#include <expected>
#include <functional>
#include <gtk/gtk.h>
#include <memory>
#include <optional>
#include <string>
#include <webkit2/webkit2.h>

namespace appshell {

class WindowEvent;

// One top-level GTK window holding one web view. Lives on the main thread only.
class WebviewWindow {
  public:
    struct Callbacks {
        std::function<void(WindowEvent&)> on_event;
        std::function<void()> on_destroyed;
        // Maps "http://<scheme>.localhost/…" to the scheme, or gives none.
        std::function<std::optional<std::string>(std::string_view)> map_local_origin;
    };

    WebviewWindow(const WindowSettings& settings, WebKitWebView* view, const Image& icon,
                  Callbacks callbacks);
    ~WebviewWindow();
    WebviewWindow(const WebviewWindow&) = delete;
    WebviewWindow& operator=(const WebviewWindow&) = delete;

    const std::string& label() const { return label_; }
    WebKitWebView* view() const { return view_; }

    void load(const std::string& uri);
    void evaluate(const std::string& script);

    void show();
    void hide();
    void unminimize();
    void focus();
    void center();
    PhysicalSize outer_size() const;
    PhysicalPosition outer_position() const;
    void set_outer_position(PhysicalPosition position);
    void set_icon(const Image& icon);

    WindowState state() const;
    // Moves the window with the pointer until its button is released.
    void start_dragging();
    void toggle_maximize();
    // The window's GDK window once realised, else null.
    GdkWindow* gdk_window() const;

  private:
    static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
    static gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer self);
    static gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer self);
    static void on_destroy(GtkWidget*, gpointer self);
    static gboolean on_draw(GtkWidget*, cairo_t* cr, gpointer self);
    static void on_composited_changed(GdkScreen*, gpointer self);
    static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
    int scale() const;
    void add_outline(cairo_t* cr, double width, double height) const;
    void paint_backdrop(cairo_t* cr, double width, double height) const;
    void set_backdrop_as_background(int width, int height);
    void follow_compositing();
    // Square while the page is squared too.
    double corner_radius() const { return square_page_ ? 0 : backdrop_radius_; }

    std::string label_;
    // Switches without a GTK property of their own.
    bool maximizable_;
    bool minimizable_;
    bool closable_;
    bool always_on_top_;
    std::optional<Theme> theme_;
    // Drawn under the page of a transparent window.
    std::optional<GdkRGBA> backdrop_colour_;
    double backdrop_radius_ = 0;
    // Rounded only where the screen shows clear pixels as clear; square elsewhere.
    GdkScreen* watched_screen_ = nullptr;
    // Squares the page's own corners while the window's are square.
    std::unique_ptr<WebKitUserStyleSheet, void (*)(WebKitUserStyleSheet*)> square_page_{
        nullptr, webkit_user_style_sheet_unref};
    GtkWidget* window_;
    WebKitWebView* view_;
    Callbacks callbacks_;
};

// A monitor's record in physical pixels.
Monitor monitor_record(GdkMonitor* monitor);

// Where the pointer is on the display, in logical pixels; none without a pointer.
struct PointerPosition {
    int x = 0;
    int y = 0;
};
std::optional<PointerPosition> pointer_position(GdkDisplay* display);

// The pixels as a GdkPixbuf (a copy), or null for an empty image.
GdkPixbuf* pixbuf_from_image(const Image& image);

} // namespace appshell
