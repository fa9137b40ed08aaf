/*
 * Builds the tray from two bus objects, a menu published at one path and a status-notifier item
 * that names that path, and keeps both in a shared `Parts` owned by the `Tray`. Creation and every
 * change run on the main thread. `on_main` either runs a change at once or posts it with only a
 * weak reference, so a queued change never keeps the tray alive. The destructor hands the last
 * owning reference to the main thread when it runs elsewhere, so the bus objects are released
 * there.
 */
#include "appshell/tray/tray.hpp"

#include "appshell/gtk/gobject_ptr.hpp"
#include "appshell/gtk/main_thread.hpp"
#include "appshell/tray/dbus_menu.hpp"
#include "appshell/tray/status_notifier_item.hpp"

#include <algorithm>
#include <gio/gio.h>

namespace appshell {

namespace {

// The menu is published here, and the item advertises this same path as its menu, so both calls in
// `create` take this one constant.
constexpr const char* menu_path = "/MenuBar";

} // namespace

// Held through a shared pointer so that queued changes can test for liveness through a weak
// pointer, and so that the destructor can move ownership into a main-thread task.
struct Tray::Parts {
    std::vector<TrayMenuRow> menu;
    std::unique_ptr<DbusMenu> dbus_menu;
    std::unique_ptr<StatusNotifierItem> item;
};

namespace {

// Runs the change on the main thread: at once when called there, else queued,
// and dropped when the tray is gone by then.
void on_main(const std::shared_ptr<Tray::Parts>& parts, std::function<void(Tray::Parts&)> change) {
    if (is_main_thread()) {
        change(*parts);
        return;
    }
    // Only a weak pointer is captured, so a pending change does not extend the tray's life; if the
    // last owner is gone before the task runs, `lock` yields null and the change is skipped.
    post_to_main([weak = std::weak_ptr<Tray::Parts>(parts), change = std::move(change)] {
        if (const auto alive = weak.lock()) {
            change(*alive);
        }
    });
}

} // namespace

std::expected<std::shared_ptr<Tray>, std::string> Tray::create(TrayOptions options,
                                                               TrayHandlers handlers) {
    // Starts as an error, so if the lambda returns without assigning, the caller gets "not
    // created".
    std::expected<std::shared_ptr<Tray>, std::string> result =
        std::unexpected(std::string("not created"));
    run_on_main([&] {
        // Without a session bus neither half can be published: say so before
        // making either.
        GError* error = nullptr;
        // `error` is filled only when no connection comes back, which is the only branch that
        // reads `error->message`.
        GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
        if (!bus) {
            result = std::unexpected(std::string("no session bus: ") + error->message);
            g_error_free(error);
            return;
        }
        auto parts = std::make_shared<Parts>();
        // This stored copy is also what `set_item_text` later checks ids against.
        parts->menu = std::move(options.menu);
        auto menu = DbusMenu::create(menu_path, parts->menu, std::move(handlers.menu_clicked));
        if (!menu) {
            result = std::unexpected(menu.error());
            return;
        }
        parts->dbus_menu = std::move(*menu);
        auto icon_action = std::move(handlers.icon_action);
        // Each lambda holds its own copy of `icon_action`; an empty handler makes the desktop's
        // actions do nothing.
        StatusNotifierItem::Handlers item_handlers{[icon_action] {
                                                       if (icon_action) {
                                                           icon_action(TrayIconAction::primary);
                                                       }
                                                   },
                                                   [icon_action] {
                                                       if (icon_action) {
                                                           icon_action(TrayIconAction::secondary);
                                                       }
                                                   }};
        auto item = StatusNotifierItem::create({options.id, std::move(options.title),
                                                std::move(options.tooltip), std::move(options.icon),
                                                menu_path},
                                               std::move(item_handlers));
        if (!item) {
            result = std::unexpected(item.error());
            return; // the menu goes with `parts`
        }
        parts->item = std::move(*item);
        // The constructor is private, so `make_shared` cannot reach it and `new` is used instead.
        result = std::shared_ptr<Tray>(new Tray(std::move(parts)));
    });
    return result;
}

Tray::Tray(std::shared_ptr<Parts> parts) : parts_(std::move(parts)) {}

// On the main thread, `parts_` is released by ordinary member destruction after this body runs.
Tray::~Tray() {
    // The bus objects belong to the main thread; they are released there.
    if (!is_main_thread()) {
        post_to_main([parts = std::move(parts_)]() mutable { parts.reset(); });
    }
}

void Tray::set_icon(Image icon) {
    on_main(parts_, [icon = std::move(icon)](Parts& parts) { parts.item->set_icon(icon); });
}

void Tray::set_tooltip(std::string tooltip) {
    on_main(parts_,
            [tooltip = std::move(tooltip)](Parts& parts) { parts.item->set_tooltip(tooltip); });
}

bool Tray::set_item_text(std::string_view item_id, std::string text) {
    // The check runs on the calling thread against the rows kept from creation. Separators never
    // match, so for a separator row stored with id "" a call with "" still returns false.
    const bool known = std::ranges::any_of(
        parts_->menu, [&](const TrayMenuRow& row) { return !row.separator && row.id == item_id; });
    if (!known) {
        return false;
    }
    // The id is copied into a string because the viewed characters may be gone before the queued
    // change runs.
    on_main(parts_, [id = std::string(item_id), text = std::move(text)](Parts& parts) {
        parts.dbus_menu->set_text(id, text);
    });
    return true;
}

} // namespace appshell
