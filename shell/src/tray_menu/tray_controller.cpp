/*
 * Keeps the tray in step with the shared TrayCells. Setters first store languages, texts, the
 * selected language, connection state, server and visibility. build_or_refresh_tray turns that
 * state into a tray once a host is set and the selected language has texts, creating it on the
 * first success and later only rewriting menu texts. Changes then reach the live icon and items
 * through the handles kept in tray_icon and tray_menu_items.
 */
#include "shell/src/tray_menu/tray_controller.hpp"

#include "shell/src/tray_menu/state_icons.hpp"

#include <utility>

namespace zuvo::shell {
namespace {

// The selected language's texts, or none when no language is selected or it
// has no texts yet.
std::optional<TrayTexts> selected_texts(TrayCells& cells) {
    const std::string language = cells.tray_language.get();
    if (language.empty()) {
        return std::nullopt;
    }
    // Returns a copy made under the translations lock, so the texts stay usable after the lock is
    // released.
    return cells.tray_translations.with([&](const auto& translations) -> std::optional<TrayTexts> {
        const auto found = translations.find(language);
        if (found == translations.end()) {
            return std::nullopt;
        }
        return found->second;
    });
}

std::string current_connect_text(TrayCells& cells, const TrayTexts& texts) {
    const TrayState state = cells.tray_connection_state.get();
    return connect_item_text(texts, state, cells.tray_server.get());
}

void create_tray(TrayCells& cells, TrayHost& host, const TrayTexts& texts) {
    const bool visible = cells.window_visible.get();
    const TrayState state = cells.tray_connection_state.get();
    const auto server = cells.tray_server.get();
    // The tooltip starts at the default whatever set_tray_connection_state was given; icon and
    // menu come from the state and visibility stored so far.
    const TrayIconSpec spec{std::string(tray_icon_id), tray_state_icon(state),
                            std::string(default_tooltip),
                            tray_menu_entries(texts, visible, state, server)};
    auto built = host.create_tray(spec);
    if (!built) {
        return; // the next refresh tries again
    }
    // A set tray_icon is what makes later refreshes only update texts instead of creating a second
    // tray.
    cells.tray_menu_items.set(std::move(built->items));
    cells.tray_icon.set(std::move(built->icon));
    host.set_main_window_icon(window_state_icon(state));
}

} // namespace

TrayCells& tray_cells() {
    static TrayCells cells;
    return cells;
}

void set_tray_app_handle(TrayCells& cells, std::shared_ptr<TrayHost> host) {
    cells.tray_app_handle.set(std::move(host));
}

void register_tray_texts(TrayCells& cells, std::string language, TrayTexts texts) {
    cells.tray_translations.with([&](auto& translations) {
        translations.insert_or_assign(std::move(language), std::move(texts));
    });
}

void build_or_refresh_tray(TrayCells& cells) {
    // Held for the whole run, so that two refreshes never both create a tray.
    cells.tray_app_handle.with([&](const std::shared_ptr<TrayHost>& host) {
        // Without a host or texts nothing happens; the stored values are used by the next call
        // that gets further.
        if (!host) {
            return;
        }
        const auto texts = selected_texts(cells);
        if (!texts) {
            return;
        }
        // update_tray_menu_texts never locks tray_app_handle, so calling it here keeps the lock
        // order the header describes.
        if (cells.tray_icon.get()) {
            update_tray_menu_texts(cells);
            return;
        }
        create_tray(cells, *host, *texts);
    });
}

void update_tray_menu_texts(TrayCells& cells) {
    const auto texts = selected_texts(cells);
    if (!texts) {
        return;
    }
    // Texts are worked out before tray_menu_items is locked, so that lock is never held together
    // with another cell.
    const std::string open = open_item_text(*texts, cells.window_visible.get());
    const std::string connect = current_connect_text(cells, *texts);
    cells.tray_menu_items.with([&](const std::optional<TrayMenuItems>& items) {
        // Before the tray exists the texts are dropped; create_tray reads the current values
        // instead.
        if (!items) {
            return;
        }
        // Each text is set on its own; one failure leaves the others to go on.
        items->open->set_text(open);
        items->connect->set_text(connect);
        items->speedtest->set_text(texts->speedtest);
        items->settings->set_text(texts->settings);
        items->quit->set_text(texts->quit);
    });
}

void set_window_visible(TrayCells& cells, bool visible) {
    cells.window_visible.set(visible);
    update_tray_menu_texts(cells);
}

void register_tray_translations(TrayCells& cells, std::string lang, TrayTexts texts) {
    register_tray_texts(cells, std::move(lang), std::move(texts));
}

void set_tray_menu_texts(TrayCells& cells, TrayTexts texts) {
    texts.minimize = texts.open;
    register_tray_texts(cells, "current", std::move(texts));
    // Test and set happen under one lock, so a language selected meanwhile is never replaced by
    // "current".
    cells.tray_language.with([](std::string& language) {
        if (language.empty()) {
            language = "current";
        }
    });
    build_or_refresh_tray(cells);
}

void set_tray_language(TrayCells& cells, std::string lang) {
    cells.tray_language.set(std::move(lang));
    build_or_refresh_tray(cells);
}

void set_tray_connection_state(TrayCells& cells, std::string_view state,
                               std::optional<std::string> tooltip,
                               std::optional<std::string> server) {
    // An unknown string, such as "Connected" with a capital letter, becomes Disconnected.
    const TrayState tray_state = tray_state_from_text(state);
    cells.tray_connection_state.set(tray_state);
    cells.tray_server.set(std::move(server));

    const RgbaImage tray_image = tray_state_icon(tray_state);
    cells.tray_icon.with([&](const std::shared_ptr<TrayIcon>& icon) {
        if (icon) {
            icon->set_icon(tray_image);
        }
    });
    const RgbaImage window_image = window_state_icon(tray_state);
    cells.tray_app_handle.with([&](const std::shared_ptr<TrayHost>& host) {
        if (host) {
            host->set_main_window_icon(window_image);
        }
    });
    // A tray made later starts with the default tooltip, not this one.
    cells.tray_icon.with([&](const std::shared_ptr<TrayIcon>& icon) {
        if (icon) {
            icon->set_tooltip(tooltip_text(tooltip));
        }
    });
    update_tray_menu_texts(cells);
}

} // namespace zuvo::shell
