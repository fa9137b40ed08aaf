// The baseline of the start-up benchmark: the least a GTK + WebKitGTK program does to
// show a page in a window of the client's size. The page is trivial: a header and a
// bottom bar with three marks where the client's tab bar draws its icons.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace {

constexpr int window_width = 450;
constexpr int window_height = 715;

constexpr const char* page = R"(<!doctype html>
<html><head><meta charset="utf-8"><style>
html, body { margin: 0; height: 100%; background: #1a1f26; font-family: sans-serif; }
header { height: 64px; border-bottom: 1px solid #30353b; color: #e6e6e6;
         display: flex; align-items: center; justify-content: center; font-size: 18px; }
nav { position: fixed; left: 28px; right: 28px; bottom: 7px; height: 49px;
      border-radius: 28px; background: #1e232a; display: flex; }
nav span { flex: 1; display: flex; align-items: center; justify-content: center; }
nav span::before { content: ""; width: 22px; height: 22px; border-radius: 4px;
                   background: #e6e6e6; }
</style></head>
<body><header>Bare</header><nav><span></span><span></span><span></span></nav></body></html>
)";

} // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "bare web view");
    gtk_window_set_default_size(GTK_WINDOW(window), window_width, window_height);
    gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

    GtkWidget* view = webkit_web_view_new();
    gtk_container_add(GTK_CONTAINER(window), view);
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), page, "about:blank");
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
