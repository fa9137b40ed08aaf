/*
 * Decides whether the desktop wants dark windows, first from GTK's prefer-dark setting, then from
 * the suffix of the theme name.
 */
#include "appshell/gtk/desktop_scheme.hpp"

#include <gtk/gtk.h>
#include <string_view>

namespace appshell {

bool desktop_prefers_dark() {
    gboolean prefer_dark = FALSE;
    g_autofree gchar* setting = nullptr;
    g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &prefer_dark,
                 "gtk-theme-name", &setting, nullptr);
    if (prefer_dark) {
        return true;
    }
    // GTK_THEME overrides the desktop's theme setting, for the toolkit and the web view.
    const char* overridden = g_getenv("GTK_THEME");
    // For example GTK_THEME=Adwaita:dark counts as dark even when the settings name a light theme;
    // with neither set, the theme is empty and the answer is false.
    const std::string_view theme = overridden != nullptr ? overridden
                                   : setting != nullptr  ? setting
                                                         : "";
    return theme.ends_with("-dark") || theme.ends_with("-Dark") || theme.ends_with(":dark");
}

} // namespace appshell
