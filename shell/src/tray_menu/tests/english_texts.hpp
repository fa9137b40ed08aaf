/*
 * Supplies fixed English and German tray texts that the tray tests use both as inputs and as
 * expected values.
 */
#pragma once

#include "shell/src/tray_menu/tray_texts.hpp"

namespace zuvo::shell::testing {

// The page's English tray texts.
inline TrayTexts english_texts() {
    return {"Open",       "Minimize",   "Connect",  "Disconnect", "Disconnect from",
            "Connect to", "Speed test", "Settings", "Quit"};
}

// The German counterpart, used where a second registered language must show different texts.
inline TrayTexts german_texts() {
    return {"Öffnen",        "Minimieren", "Verbinden",     "Trennen", "Trennen von",
            "Verbinden mit", "Speedtest",  "Einstellungen", "Beenden"};
}

} // namespace zuvo::shell::testing
