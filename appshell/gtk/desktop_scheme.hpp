#pragma once

// The colour scheme the desktop asks of programs, as the web view passes it on to its
// pages ("prefers-color-scheme").
namespace appshell {

// True when the desktop prefers dark windows, or its theme is a dark one by name: the
// theme of GTK_THEME, else of the desktop's settings, ending in "-dark", "-Dark" or
// (a variant) ":dark". Needs GTK initialised.
bool desktop_prefers_dark();

} // namespace appshell
