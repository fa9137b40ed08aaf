// tray-host: stands in for the desktop's tray on the session bus. Waits for the
// first item, prints its id, tooltip and menu, and with "--click ID" sends a
// click to the menu item with that protocol id.
#include "tools/tray-host/test_tray_host.hpp"

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace {

// Prints the children of `node`, not the node itself, two spaces of indent per depth, each as its
// id then either "----" for a separator or the label with its underscore markers resolved;
// recursion prints submenus one level deeper.
void print_menu(const zuvo::tools::TrayMenuNode& node, int depth) {
    for (const auto& child : node.children) {
        if (child.type == "separator") {
            std::printf("%*s%d ----\n", depth * 2, "", child.id);
        } else {
            std::printf("%*s%d %s\n", depth * 2, "", child.id,
                        zuvo::tools::shown_label(child.label).c_str());
        }
        print_menu(child, depth + 1);
    }
}

} // namespace

int main(int argc, char** argv) {
    using namespace std::chrono_literals;
    std::optional<int> click;
    // Only two forms are accepted, no arguments or exactly "--click ID", with the ID read as a
    // decimal int.
    if (argc == 3 && std::string_view(argv[1]) == "--click") {
        click = std::stoi(argv[2]);
    } else if (argc != 1) {
        std::fprintf(stderr, "usage: tray-host [--click MENU_ID]\n");
        return 2;
    }
    auto host = zuvo::tools::TestTrayHost::start();
    if (!host) {
        std::fprintf(stderr, "tray-host: %s\n", host.error().c_str());
        return 1;
    }
    // The flush makes this line visible at once when stdout is a pipe, before the long wait below.
    std::printf("watching for tray items\n");
    std::fflush(stdout);
    // Blocks up to ten minutes and yields the earliest item still registered.
    const auto item = (*host)->wait_for_item(600s);
    if (!item) {
        std::fprintf(stderr, "tray-host: no item registered\n");
        return 1;
    }
    // Bus name and object path are printed run together; the path brings its own leading slash.
    std::printf("item %s%s\n", item->bus_name.c_str(), item->object_path.c_str());
    if (const auto id = (*host)->string_property(*item, "Id")) {
        std::printf("id %s\n", id->c_str());
    }
    // A missing id or tooltip is skipped silently and a menu failure is only reported; the exit
    // code is 1 only when start, the wait or the click fails.
    if (const auto tooltip = (*host)->tooltip(*item)) {
        std::printf("tooltip %s\n", tooltip->title.c_str());
    }
    if (const auto menu = (*host)->menu_layout(*item)) {
        print_menu(*menu, 0);
    } else {
        std::fprintf(stderr, "tray-host: %s\n", menu.error().c_str());
    }
    if (click) {
        if (const auto sent = (*host)->click(*item, *click); !sent) {
            std::fprintf(stderr, "tray-host: %s\n", sent.error().c_str());
            return 1;
        }
    }
    return 0;
}
