/*
 * Builds a flat menu tree under a root item with id 0, one child per published row, and serves it
 * on the session bus at the given object path through a menu server. Rows come from
 * publish_menu_rows, so items are numbered from 1 in menu order. Each clickable row gets a heap
 * entry holding its id and a pointer back to the shared Parts. That entry is the activation
 * signal's data, so a click reaches on_click with the row's id. set_text finds an entry by that id
 * and rewrites its label. Parts disconnects every handler when it is destroyed.
 */
#include "appshell/tray/dbus_menu.hpp"

#include "appshell/gtk/gobject_ptr.hpp"

#include <libdbusmenu-glib/client.h>
#include <libdbusmenu-glib/menuitem.h>
#include <libdbusmenu-glib/server.h>

namespace appshell {

// Private state behind the handle: the server, the root item, the entries of the clickable rows,
// and the click callback that every entry reaches through its owner pointer.
struct DbusMenu::Parts {
    // One clickable row: its program id, its menu item, the handler id of its activation signal (0
    // when not connected), and the Parts that holds the callback.
    struct Item {
        std::string id;
        GObjectPtr<DbusmenuMenuitem> item;
        gulong activated_handler = 0;
        Parts* owner = nullptr;
    };

    GObjectPtr<DbusmenuServer> server;
    GObjectPtr<DbusmenuMenuitem> root;
    // Stable addresses: each item's signal closure points at its entry.
    std::vector<std::unique_ptr<Item>> items;
    ClickHandler on_click;

    // Disconnects each activation handler while the items and entries still exist. A signal
    // arriving after this no longer reaches an entry that is about to be freed.
    ~Parts() {
        for (const auto& entry : items) {
            if (entry->activated_handler != 0) {
                g_signal_handler_disconnect(entry->item.get(), entry->activated_handler);
            }
        }
    }

    // Activation callback whose data is the Item connected in create; an empty on_click drops the
    // click.
    static void activated(DbusmenuMenuitem*, guint, gpointer data) {
        const auto* entry = static_cast<const Item*>(data);
        if (entry->owner->on_click) {
            entry->owner->on_click(entry->id);
        }
    }
};

DbusMenu::DbusMenu(std::string object_path, std::unique_ptr<Parts> parts)
    : object_path_(std::move(object_path)), parts_(std::move(parts)) {}

DbusMenu::~DbusMenu() = default;

std::expected<std::unique_ptr<DbusMenu>, std::string>
DbusMenu::create(std::string object_path, std::span<const TrayMenuRow> rows,
                 ClickHandler on_click) {
    auto parts = std::make_unique<Parts>();
    parts->on_click = std::move(on_click);
    // The root takes id 0, which the protocol reserves. Its child display is set to submenu so
    // clients show its children as a menu.
    parts->root.reset(dbusmenu_menuitem_new_with_id(0));
    if (!parts->root) {
        return std::unexpected("cannot create the menu's root");
    }
    dbusmenu_menuitem_property_set(parts->root.get(), DBUSMENU_MENUITEM_PROP_CHILD_DISPLAY,
                                   DBUSMENU_MENUITEM_CHILD_DISPLAY_SUBMENU);
    // Every failure below returns early. The partly built parts is then destroyed, which
    // disconnects the handlers of entries already made.
    for (const PublishedMenuRow& row : publish_menu_rows(rows)) {
        GObjectPtr<DbusmenuMenuitem> item(dbusmenu_menuitem_new_with_id(row.menu_id));
        if (!item) {
            return std::unexpected("cannot create a menu item");
        }
        if (row.separator) {
            dbusmenu_menuitem_property_set(item.get(), DBUSMENU_MENUITEM_PROP_TYPE,
                                           DBUSMENU_CLIENT_TYPES_SEPARATOR);
        } else {
            dbusmenu_menuitem_property_set(item.get(), DBUSMENU_MENUITEM_PROP_LABEL,
                                           row.label.c_str());
            dbusmenu_menuitem_property_set_bool(item.get(), DBUSMENU_MENUITEM_PROP_ENABLED, TRUE);
        }
        if (!dbusmenu_menuitem_child_append(parts->root.get(), item.get())) {
            return std::unexpected("cannot assemble the menu");
        }
        // Separators are appended to the menu but get no entry, so clicks and set_text never find
        // them.
        if (row.separator) {
            continue;
        }
        // The entry is heap-allocated so the pointer given to the signal stays valid while the
        // vector grows.
        auto entry = std::make_unique<Parts::Item>();
        entry->id = row.id;
        entry->owner = parts.get();
        entry->activated_handler =
            g_signal_connect(item.get(), DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED,
                             G_CALLBACK(Parts::activated), entry.get());
        entry->item = std::move(item);
        parts->items.push_back(std::move(entry));
    }
    // The server is made only after the whole tree is built, and then given the root.
    parts->server.reset(dbusmenu_server_new(object_path.c_str()));
    if (!parts->server) {
        return std::unexpected("cannot publish the menu");
    }
    dbusmenu_server_set_root(parts->server.get(), parts->root.get());
    return std::unique_ptr<DbusMenu>(new DbusMenu(std::move(object_path), std::move(parts)));
}

// Linear search over the clickable entries. The new text goes through menu_label so underscores
// show literally: "A_B" is sent as "A__B". Unknown ids, separator ids included, give false.
bool DbusMenu::set_text(std::string_view id, std::string_view text) {
    for (const auto& entry : parts_->items) {
        if (entry->id == id) {
            const std::string label = menu_label(text);
            dbusmenu_menuitem_property_set(entry->item.get(), DBUSMENU_MENUITEM_PROP_LABEL,
                                           label.c_str());
            return true;
        }
    }
    return false;
}

} // namespace appshell
