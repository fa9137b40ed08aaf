#include "appshell/gtk/webview_window.hpp"

#include "appshell/gtk/application.hpp"
#include "appshell/gtk/desktop_scheme.hpp"

#include <algorithm>
#include <numbers>

namespace appshell {

Monitor monitor_record(GdkMonitor* monitor) {
    const int scale = std::max(1, gdk_monitor_get_scale_factor(monitor));
    GdkRectangle area;
    GdkRectangle work;
    gdk_monitor_get_geometry(monitor, &area);
    gdk_monitor_get_workarea(monitor, &work);
    Monitor record{{area.x * scale, area.y * scale},
                   {static_cast<std::uint32_t>(area.width * scale),
                    static_cast<std::uint32_t>(area.height * scale)},
                   static_cast<double>(scale),
                   {work.x * scale, work.y * scale},
                   {static_cast<std::uint32_t>(work.width * scale),
                    static_cast<std::uint32_t>(work.height * scale)},
                   std::nullopt};
    if (const char* model = gdk_monitor_get_model(monitor); model != nullptr && *model != '\0') {
        record.name = model;
    }
    return record;
}

std::optional<PointerPosition> pointer_position(GdkDisplay* display) {
    GdkSeat* seat = display != nullptr ? gdk_display_get_default_seat(display) : nullptr;
    GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
    if (pointer == nullptr) {
        return std::nullopt;
    }
    PointerPosition position;
    gdk_device_get_position(pointer, nullptr, &position.x, &position.y);
    return position;
}

GdkPixbuf* pixbuf_from_image(const Image& image) {
    if (image.width == 0 || image.height == 0 ||
        image.rgba.size() != std::size_t{image.width} * image.height * 4) {
        return nullptr;
    }
    GBytes* bytes = g_bytes_new(image.rgba.data(), image.rgba.size());
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(
        bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image.width),
        static_cast<int>(image.height), static_cast<int>(image.width * 4));
    g_bytes_unref(bytes);
    return pixbuf;
}

namespace {

// The backdrop's colour in the scheme the page starts in.
const char* backdrop_colour(const WindowSettings::Backdrop& backdrop) {
    const bool dark = !backdrop.dark_colour.empty() && desktop_prefers_dark();
    return (dark ? backdrop.dark_colour : backdrop.colour).c_str();
}

} // namespace

WebviewWindow::WebviewWindow(const WindowSettings& settings, WebKitWebView* view, const Image& icon,
                             Callbacks callbacks)
    : label_(settings.label), maximizable_(settings.maximizable),
      minimizable_(settings.minimizable), closable_(settings.closable),
      always_on_top_(settings.always_on_top), theme_(settings.theme),
      window_(gtk_window_new(GTK_WINDOW_TOPLEVEL)), view_(view), callbacks_(std::move(callbacks)) {
    GtkWindow* window = GTK_WINDOW(window_);
    gtk_window_set_title(window, settings.title.c_str());
    gtk_window_set_decorated(window, settings.decorations);
    gtk_window_set_skip_taskbar_hint(window, settings.skip_taskbar);
    gtk_window_set_accept_focus(window, settings.focusable);
    gtk_window_set_focus_on_map(window, settings.focus);
    gtk_window_set_keep_above(window, settings.always_on_top);
    gtk_window_set_keep_below(window, settings.always_on_bottom);

    const int width = static_cast<int>(settings.width);
    const int height = static_cast<int>(settings.height);
    gtk_window_set_default_size(window, width, height);
    if (settings.min_width || settings.min_height) {
        GdkGeometry hints{};
        hints.min_width = static_cast<int>(settings.min_width.value_or(0));
        hints.min_height = static_cast<int>(settings.min_height.value_or(0));
        gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
    }
    // A window that cannot be resized takes its content's request as its size; the
    // window manager then offers no maximise either.
    if (!settings.resizable) {
        gtk_widget_set_size_request(GTK_WIDGET(view_), width, height);
    }
    gtk_window_set_resizable(window, settings.resizable);

    if (settings.transparent) {
        GdkScreen* screen = gtk_widget_get_screen(window_);
        if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen)) {
            gtk_widget_set_visual(window_, visual);
        }
        gtk_widget_set_app_paintable(window_, TRUE);
        const GdkRGBA clear{0, 0, 0, 0};
        webkit_web_view_set_background_color(view_, &clear);
        // The web view stays clear (the page's rounded corners show through); the
        // window itself draws the page's starting background under it, so the
        // frames before the page's first paint already show it.
        GdkRGBA colour;
        if (settings.backdrop && gdk_rgba_parse(&colour, backdrop_colour(*settings.backdrop))) {
            backdrop_colour_ = colour;
            backdrop_radius_ = settings.backdrop->corner_radius;
            g_signal_connect_after(window_, "draw", G_CALLBACK(on_draw), this);
            watched_screen_ = screen;
            g_signal_connect(screen, "composited-changed", G_CALLBACK(on_composited_changed), this);
        }
    }
    set_icon(icon);

    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
    g_signal_connect(window_, "focus-in-event", G_CALLBACK(on_focus_in), this);
    g_signal_connect(window_, "focus-out-event", G_CALLBACK(on_focus_out), this);
    g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
    g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);

    // A hidden window's page lays out at 0 x 0 unless the widgets exist and have
    // their size before the first load.
    gtk_widget_show(GTK_WIDGET(view_));
    gtk_widget_realize(window_);
    if (backdrop_colour_) {
        follow_compositing();
    }
    if (settings.visible) {
        show();
    }
}

WebviewWindow::~WebviewWindow() {
    if (watched_screen_ != nullptr) {
        g_signal_handlers_disconnect_by_data(watched_screen_, this);
    }
    if (window_ != nullptr) {
        g_signal_handlers_disconnect_by_data(window_, this);
        g_signal_handlers_disconnect_by_data(view_, this);
        gtk_widget_destroy(window_);
    }
}

void WebviewWindow::load(const std::string& uri) {
    const auto mapped = callbacks_.map_local_origin(uri);
    webkit_web_view_load_uri(view_, mapped ? mapped->c_str() : uri.c_str());
}

void WebviewWindow::evaluate(const std::string& script) {
    webkit_web_view_evaluate_javascript(view_, script.data(), static_cast<gssize>(script.size()),
                                        nullptr, nullptr, nullptr, nullptr, nullptr);
}

void WebviewWindow::show() {
    gtk_widget_show(window_);
}

void WebviewWindow::hide() {
    gtk_widget_hide(window_);
}

void WebviewWindow::unminimize() {
    gtk_window_deiconify(GTK_WINDOW(window_));
}

void WebviewWindow::focus() {
    gtk_window_present_with_time(GTK_WINDOW(window_), GDK_CURRENT_TIME);
}

int WebviewWindow::scale() const {
    return std::max(1, gtk_widget_get_scale_factor(window_));
}

void WebviewWindow::center() {
    GdkDisplay* display = gtk_widget_get_display(window_);
    GdkWindow* gdk_window = gtk_widget_get_window(window_);
    GdkMonitor* monitor = gdk_window != nullptr
                              ? gdk_display_get_monitor_at_window(display, gdk_window)
                              : gdk_display_get_primary_monitor(display);
    if (monitor == nullptr) {
        monitor = gdk_display_get_monitor(display, 0);
    }
    if (monitor == nullptr) {
        return;
    }
    GdkRectangle area;
    gdk_monitor_get_geometry(monitor, &area);
    int width = 0;
    int height = 0;
    gtk_window_get_size(GTK_WINDOW(window_), &width, &height);
    gtk_window_move(GTK_WINDOW(window_), area.x + (area.width - width) / 2,
                    area.y + (area.height - height) / 2);
}

PhysicalSize WebviewWindow::outer_size() const {
    GdkRectangle frame{};
    if (GdkWindow* gdk_window = gtk_widget_get_window(window_)) {
        gdk_window_get_frame_extents(gdk_window, &frame);
    }
    if (frame.width <= 1 || frame.height <= 1) {
        gtk_window_get_size(GTK_WINDOW(window_), &frame.width, &frame.height);
    }
    return {static_cast<std::uint32_t>(frame.width * scale()),
            static_cast<std::uint32_t>(frame.height * scale())};
}

PhysicalPosition WebviewWindow::outer_position() const {
    int x = 0;
    int y = 0;
    gtk_window_get_position(GTK_WINDOW(window_), &x, &y);
    return {x * scale(), y * scale()};
}

void WebviewWindow::set_outer_position(PhysicalPosition position) {
    gtk_window_move(GTK_WINDOW(window_), position.x / scale(), position.y / scale());
}

void WebviewWindow::set_icon(const Image& icon) {
    if (GdkPixbuf* pixbuf = pixbuf_from_image(icon)) {
        gtk_window_set_icon(GTK_WINDOW(window_), pixbuf);
        g_object_unref(pixbuf);
    }
}

GdkWindow* WebviewWindow::gdk_window() const {
    return gtk_widget_get_window(window_);
}

WindowState WebviewWindow::state() const {
    GtkWindow* window = GTK_WINDOW(window_);
    WindowState state;
    const char* title = gtk_window_get_title(window);
    state.title = title != nullptr ? title : "";
    const int factor = scale();
    state.scale_factor = static_cast<double>(factor);
    state.outer_position = outer_position();
    state.outer_size = outer_size();
    int width = 0;
    int height = 0;
    gtk_window_get_size(window, &width, &height);
    state.inner_size = {static_cast<std::uint32_t>(width * factor),
                        static_cast<std::uint32_t>(height * factor)};
    state.inner_position = state.outer_position;
    GdkWindowState flags{};
    if (GdkWindow* gdk = gdk_window()) {
        int x = 0;
        int y = 0;
        gdk_window_get_origin(gdk, &x, &y);
        state.inner_position = {x * factor, y * factor};
        flags = gdk_window_get_state(gdk);
    }
    state.visible = gtk_widget_get_visible(window_);
    state.focused = gtk_window_is_active(window);
    state.minimized = (flags & GDK_WINDOW_STATE_ICONIFIED) != 0;
    state.maximized = (flags & GDK_WINDOW_STATE_MAXIMIZED) != 0;
    state.fullscreen = (flags & GDK_WINDOW_STATE_FULLSCREEN) != 0;
    state.decorated = gtk_window_get_decorated(window);
    state.resizable = gtk_window_get_resizable(window);
    state.maximizable = maximizable_;
    state.minimizable = minimizable_;
    state.closable = closable_;
    state.enabled = gtk_widget_get_sensitive(window_);
    state.always_on_top = always_on_top_ || (flags & GDK_WINDOW_STATE_ABOVE) != 0;
    if (theme_) {
        state.theme = theme_;
    } else {
        gboolean prefer_dark = FALSE;
        g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &prefer_dark,
                     nullptr);
        state.theme = prefer_dark ? Theme::dark : Theme::light;
    }
    return state;
}

void WebviewWindow::start_dragging() {
    if (const auto pointer = pointer_position(gtk_widget_get_display(window_))) {
        gtk_window_begin_move_drag(GTK_WINDOW(window_), GDK_BUTTON_PRIMARY, pointer->x, pointer->y,
                                   GDK_CURRENT_TIME);
    }
}

void WebviewWindow::toggle_maximize() {
    GtkWindow* window = GTK_WINDOW(window_);
    if (!maximizable_ || !gtk_window_get_resizable(window)) {
        return;
    }
    if (gtk_window_is_maximized(window)) {
        gtk_window_unmaximize(window);
    } else {
        gtk_window_maximize(window);
    }
}

gboolean WebviewWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
    auto event = WindowEvent::close_requested();
    static_cast<WebviewWindow*>(self)->callbacks_.on_event(event);
    return event.close_prevented() ? TRUE : FALSE;
}

gboolean WebviewWindow::on_focus_in(GtkWidget*, GdkEvent*, gpointer self) {
    auto event = WindowEvent::focus_changed(true);
    static_cast<WebviewWindow*>(self)->callbacks_.on_event(event);
    return FALSE;
}

gboolean WebviewWindow::on_focus_out(GtkWidget*, GdkEvent*, gpointer self) {
    auto event = WindowEvent::focus_changed(false);
    static_cast<WebviewWindow*>(self)->callbacks_.on_event(event);
    return FALSE;
}

// The window's outline: a rectangle with the corners' radius.
void WebviewWindow::add_outline(cairo_t* cr, double width, double height) const {
    const double r = std::clamp(corner_radius(), 0.0, std::min(width, height) / 2);
    constexpr double quarter = std::numbers::pi / 2;
    cairo_new_sub_path(cr);
    cairo_arc(cr, width - r, r, r, -quarter, 0);
    cairo_arc(cr, width - r, height - r, r, 0, quarter);
    cairo_arc(cr, r, height - r, r, quarter, 2 * quarter);
    cairo_arc(cr, r, r, r, 2 * quarter, 3 * quarter);
    cairo_close_path(cr);
}

void WebviewWindow::paint_backdrop(cairo_t* cr, double width, double height) const {
    add_outline(cr, width, height);
    gdk_cairo_set_source_rgba(cr, &*backdrop_colour_);
    cairo_fill(cr);
}

// Between the map and the first frame the toolkit draws, the display server fills
// the window with its background: the backdrop too, as a picture of the window's size.
void WebviewWindow::set_backdrop_as_background(int width, int height) {
    GdkWindow* gdk_window = gtk_widget_get_window(window_);
    if (gdk_window == nullptr) {
        return;
    }
    cairo_surface_t* surface =
        gdk_window_create_similar_surface(gdk_window, CAIRO_CONTENT_COLOR_ALPHA, width, height);
    cairo_t* cr = cairo_create(surface);
    paint_backdrop(cr, width, height);
    cairo_destroy(cr);
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(surface);
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gdk_window_set_background_pattern(gdk_window, pattern);
    G_GNUC_END_IGNORE_DEPRECATIONS
    cairo_pattern_destroy(pattern);
    cairo_surface_destroy(surface);
}

// A screen without a compositing manager (or without a visual with alpha) shows a
// window's clear pixels black: there the window and its page draw their corners square,
// in the page's own colours, and round them again once compositing starts.
void WebviewWindow::follow_compositing() {
    // The window took the screen's visual with alpha where the screen has one.
    GdkScreen* screen = gtk_widget_get_screen(window_);
    const bool rounded = gtk_widget_get_visual(window_) == gdk_screen_get_rgba_visual(screen) &&
                         gdk_screen_is_composited(screen);
    WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view_);
    if (rounded && square_page_) {
        webkit_user_content_manager_remove_style_sheet(content, square_page_.get());
        square_page_.reset();
    } else if (!rounded && !square_page_) {
        square_page_.reset(webkit_user_style_sheet_new(
            "html, body { border-radius: 0 !important; }", WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
            WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr));
        webkit_user_content_manager_add_style_sheet(content, square_page_.get());
    }
    int width = 0;
    int height = 0;
    gtk_window_get_size(GTK_WINDOW(window_), &width, &height);
    set_backdrop_as_background(width, height);
    gtk_widget_queue_draw(window_);
}

void WebviewWindow::on_composited_changed(GdkScreen*, gpointer self) {
    auto* window = static_cast<WebviewWindow*>(self);
    if (window->window_ != nullptr) {
        window->follow_compositing();
    }
}

// Runs after the window's own handler has drawn the web view. The web view copies its
// pixels over what lies below, clear ones too (a page not yet painted, say): the
// backdrop goes under them afterwards and fills only what they left clear.
gboolean WebviewWindow::on_draw(GtkWidget* widget, cairo_t* cr, gpointer self) {
    const auto* window = static_cast<WebviewWindow*>(self);
    const double width = gtk_widget_get_allocated_width(widget);
    const double height = gtk_widget_get_allocated_height(widget);
    cairo_save(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_DEST_OVER);
    window->paint_backdrop(cr, width, height);
    // Outside rounded corners the window is clear, also where an earlier frame drew
    // (a page drawn square before compositing started), which would stay otherwise.
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_rectangle(cr, 0, 0, width, height);
    window->add_outline(cr, width, height);
    cairo_fill(cr);
    cairo_restore(cr);
    return FALSE;
}

void WebviewWindow::on_destroy(GtkWidget*, gpointer self) {
    auto* window = static_cast<WebviewWindow*>(self);
    window->window_ = nullptr;
    window->callbacks_.on_destroyed();
}

// A navigation's policy decision does not tell a frame's from the view's own; load events are
// the view's (main frame's) alone. So only the view is moved to a scheme here: a frame goes
// where its sandbox lets it, and never to the shell's origins on the network, which the
// content filter refuses before anything is sent.
void WebviewWindow::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
    if (event != WEBKIT_LOAD_STARTED && event != WEBKIT_LOAD_REDIRECTED) {
        return;
    }
    const char* uri = webkit_web_view_get_uri(view);
    const auto mapped =
        static_cast<WebviewWindow*>(self)->callbacks_.map_local_origin(uri != nullptr ? uri : "");
    if (mapped) {
        // The request to the network was refused; the scheme serves the page.
        webkit_web_view_load_uri(view, mapped->c_str());
    }
}

} // namespace appshell
