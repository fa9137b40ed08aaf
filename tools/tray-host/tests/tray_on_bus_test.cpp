// The tray facility against our watcher and host on a private session bus: the
// item registers (also with a watcher that appears later), its icon, tooltip and
// menu read back as the desktop sees them, and clicks come back with item ids.
#include "appshell/gtk/main_thread.hpp"
#include "appshell/tray/dbus_menu.hpp"
#include "appshell/tray/status_notifier_item.hpp"
#include "appshell/tray/tray.hpp"
#include "tools/tray-host/test_tray_host.hpp"

#include <future>
#include <glib.h>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace {

using namespace std::chrono_literals;
using zuvo::tools::eventually;
using zuvo::tools::shown_label;
using zuvo::tools::TestTrayHost;
using zuvo::tools::TrayItemRef;
using zuvo::tools::TrayMenuNode;

// The GLib main loop on a thread of its own, standing in for the program's main
// thread, so that the test thread can make blocking calls to the tray.
class MainLoopThread {
  public:
    // Starts the loop's thread and returns only after that thread has called adopt_main_thread, so
    // every later post_to_main or run_on_main from the test thread is run by this loop.
    MainLoopThread() {
        std::promise<void> ready;
        auto adopted = ready.get_future();
        thread_ = std::thread([this, &ready] {
            appshell::adopt_main_thread();
            ready.set_value();
            g_main_loop_run(loop_);
        });
        adopted.wait();
    }
    ~MainLoopThread() {
        // The loop pointer is captured by value. join waits until g_main_loop_run has returned, so
        // the loop is unreferenced only once no thread is running it.
        appshell::post_to_main([loop = loop_] { g_main_loop_quit(loop); });
        thread_.join();
        g_main_loop_unref(loop_);
    }

  private:
    // Declared before thread_, so the loop already exists when the thread's lambda runs it.
    GMainLoop* loop_ = g_main_loop_new(nullptr, FALSE);
    std::thread thread_;
};

// The tray's callbacks append here while the test thread reads, so every access takes the mutex.
// The readers return a copy or a count, never a reference into the vectors.
struct Clicks {
    std::mutex mutex;
    std::vector<std::string> menu;
    std::vector<appshell::TrayIconAction> icon;

    std::vector<std::string> menu_clicks() {
        std::lock_guard lock(mutex);
        return menu;
    }
    std::size_t icon_actions() {
        std::lock_guard lock(mutex);
        return icon.size();
    }
};

// A 2×1 RGBA image. The host should read it back as ARGB with each alpha moved to the front:
// (255,0,0,255) becomes 255,255,0,0 and (0,128,255,64) becomes 64,0,128,255.
appshell::Image test_icon() {
    appshell::Image image{2, 1, {}};
    image.rgba = {255, 0, 0, 255, /* */ 0, 128, 255, 64};
    return image;
}

// Seven rows, two of them separators (first field true, with an empty id and label). The single
// underscore in "Speed_test" is meant to be shown as is.
std::vector<appshell::TrayMenuRow> test_menu() {
    return {{false, "open", "Open"},         {true, "", ""},
            {false, "connect", "Connect"},   {false, "speedtest", "Speed_test"},
            {false, "settings", "Settings"}, {true, "", ""},
            {false, "quit", "Quit"}};
}

class TrayOnBus : public ::testing::Test {
  protected:
    MainLoopThread main_loop;
    Clicks clicks;

    // EXPECT_TRUE is used because gtest's ASSERT macros only work in functions returning void. On
    // failure this returns nullptr, and the caller's ASSERT_TRUE(tray) ends the test.
    std::shared_ptr<appshell::Tray> make_tray() {
        auto tray =
            appshell::Tray::create({"zuvo-tray", "ZUVO Test", test_icon(), "ZUVO", test_menu()},
                                   {[this](std::string_view id) {
                                        std::lock_guard lock(clicks.mutex);
                                        clicks.menu.emplace_back(id);
                                    },
                                    [this](appshell::TrayIconAction action) {
                                        std::lock_guard lock(clicks.mutex);
                                        clicks.icon.push_back(action);
                                    }});
        EXPECT_TRUE(tray.has_value()) << tray.error();
        return tray ? *tray : nullptr;
    }

    // Destroys the tray on the loop's thread and waits for it.
    void drop(std::shared_ptr<appshell::Tray>& tray) {
        // The lambda captures the caller's pointer by reference, which only holds because
        // run_on_main waits for it to finish. The last reference is therefore released on the
        // loop's thread.
        appshell::run_on_main([&] { tray.reset(); });
    }
};

// Separators become "----" so that one expected list can check both kinds of row and their order.
std::vector<std::string> shown_labels(const TrayMenuNode& root) {
    std::vector<std::string> labels;
    for (const auto& child : root.children) {
        labels.push_back(child.type == "separator" ? "----" : shown_label(child.label));
    }
    return labels;
}

// Matches on the label as shown, skipping separators. Returns -1 when nothing matches.
std::int32_t menu_id_of(const TrayMenuNode& root, std::string_view shown) {
    for (const auto& child : root.children) {
        if (child.type != "separator" && shown_label(child.label) == shown) {
            return child.id;
        }
    }
    return -1;
}

TEST_F(TrayOnBus, ItemRegistersAndShowsIconTooltipAndMenu) {
    auto host = TestTrayHost::start();
    ASSERT_TRUE(host) << host.error();
    auto tray = make_tray();
    ASSERT_TRUE(tray);

    const auto item = (*host)->wait_for_item(10s);
    ASSERT_TRUE(item) << "the tray never registered";
    EXPECT_EQ((*host)->string_property(*item, "Id"), "zuvo-tray");
    EXPECT_EQ((*host)->string_property(*item, "Title"), "ZUVO Test");
    EXPECT_EQ((*host)->string_property(*item, "Status"), "Active");

    const auto pixmaps = (*host)->icon_pixmap(*item);
    ASSERT_TRUE(pixmaps) << pixmaps.error();
    ASSERT_EQ(pixmaps->size(), 1u);
    EXPECT_EQ((*pixmaps)[0].width, 2);
    EXPECT_EQ((*pixmaps)[0].height, 1);
    EXPECT_EQ((*pixmaps)[0].argb, (std::vector<std::uint8_t>{255, 255, 0, 0, 64, 0, 128, 255}));

    const auto tooltip = (*host)->tooltip(*item);
    ASSERT_TRUE(tooltip) << tooltip.error();
    EXPECT_EQ(tooltip->title, "ZUVO");

    const auto menu = (*host)->menu_layout(*item);
    ASSERT_TRUE(menu) << menu.error();
    // The host must show "Speed_test" after shown_label, which treats a single "_" as an access
    // key. So the label on the bus has to carry the underscore escaped.
    EXPECT_EQ(shown_labels(*menu),
              (std::vector<std::string>{"Open", "----", "Connect", "Speed_test", "Settings", "----",
                                        "Quit"}));
    for (const auto& child : menu->children) {
        EXPECT_TRUE(child.enabled);
    }
    drop(tray);
}

TEST_F(TrayOnBus, ChangesReachTheHost) {
    auto host = TestTrayHost::start();
    ASSERT_TRUE(host) << host.error();
    auto tray = make_tray();
    ASSERT_TRUE(tray);
    const auto item = (*host)->wait_for_item(10s);
    ASSERT_TRUE(item);

    // The host sees these updates later, not at once, so each result below is polled with
    // eventually instead of being read once.
    tray->set_tooltip("Connected to Berlin");
    // One opaque pixel of (192,0,0). With the alpha moved to the front it reads back as
    // 255,192,0,0.
    appshell::Image red{1, 1, {192, 0, 0, 255}};
    tray->set_icon(red);
    EXPECT_TRUE(tray->set_item_text("connect", "Disconnect from 10.0.0.1"));
    EXPECT_FALSE(tray->set_item_text("nope", "x")) << "no such item";
    // The separators' id is empty, but an empty id still selects no row.
    EXPECT_FALSE(tray->set_item_text("", "x")) << "separators carry no id";

    EXPECT_TRUE(eventually(
        [&] {
            const auto tooltip = (*host)->tooltip(*item);
            return tooltip && tooltip->title == "Connected to Berlin";
        },
        10s));
    EXPECT_TRUE(eventually(
        [&] {
            const auto pixmaps = (*host)->icon_pixmap(*item);
            return pixmaps && pixmaps->size() == 1 &&
                   (*pixmaps)[0].argb == std::vector<std::uint8_t>{255, 192, 0, 0};
        },
        10s));
    EXPECT_TRUE(eventually(
        [&] {
            const auto menu = (*host)->menu_layout(*item);
            // Index 2 is the "connect" row (Open, separator, Connect). The child count of 7 shows
            // the text change left the rows in place.
            return menu && menu->children.size() == 7 &&
                   shown_label(menu->children[2].label) == "Disconnect from 10.0.0.1";
        },
        10s));
    drop(tray);
}

TEST_F(TrayOnBus, ClicksComeBackWithItemIds) {
    auto host = TestTrayHost::start();
    ASSERT_TRUE(host) << host.error();
    auto tray = make_tray();
    ASSERT_TRUE(tray);
    const auto item = (*host)->wait_for_item(10s);
    ASSERT_TRUE(item);
    const auto menu = (*host)->menu_layout(*item);
    ASSERT_TRUE(menu) << menu.error();

    // The host clicks by the numeric menu id from its layout. The callback should receive the
    // tray's own string id for that row.
    ASSERT_TRUE((*host)->click(*item, menu_id_of(*menu, "Connect")));
    ASSERT_TRUE((*host)->click(*item, menu_id_of(*menu, "Quit")));
    // Both clicks are awaited before the order is compared, so the comparison never sees a partial
    // list.
    EXPECT_TRUE(eventually([&] { return clicks.menu_clicks().size() == 2; }, 10s));
    EXPECT_EQ(clicks.menu_clicks(), (std::vector<std::string>{"connect", "quit"}));

    // activate and secondary_activate should arrive as primary and secondary, in that order.
    ASSERT_TRUE((*host)->activate(*item));
    ASSERT_TRUE((*host)->secondary_activate(*item));
    EXPECT_TRUE(eventually([&] { return clicks.icon_actions() == 2; }, 10s));
    {
        std::lock_guard lock(clicks.mutex);
        EXPECT_EQ(clicks.icon,
                  (std::vector<appshell::TrayIconAction>{appshell::TrayIconAction::primary,
                                                         appshell::TrayIconAction::secondary}));
    }
    drop(tray);
}

TEST_F(TrayOnBus, RegistersWithAWatcherThatAppearsLater) {
    auto tray = make_tray();
    ASSERT_TRUE(tray);
    // The tray is given time to be on the bus before any watcher exists. The first registration
    // must then follow the watcher's later appearance.
    std::this_thread::sleep_for(200ms); // the tray is on the bus with no watcher yet

    auto first = TestTrayHost::start();
    ASSERT_TRUE(first) << first.error();
    ASSERT_TRUE((*first)->wait_for_item(10s)) << "not registered with a late watcher";
    // Destroying the first host frees the watcher's name. The second start would fail while that
    // name was still taken.
    first->reset(); // the desktop's panel restarts

    auto second = TestTrayHost::start();
    ASSERT_TRUE(second) << second.error();
    const auto item = (*second)->wait_for_item(10s);
    ASSERT_TRUE(item) << "not registered again with the next watcher";
    EXPECT_EQ((*second)->string_property(*item, "Id"), "zuvo-tray");
    drop(tray);
}

// A host asks for the menu as soon as the item registers, so the item waits
// for its menu to be on the bus.
TEST_F(TrayOnBus, AnItemWaitsForItsMenuBeforeRegistering) {
    auto host = TestTrayHost::start();
    ASSERT_TRUE(host) << host.error();
    std::unique_ptr<appshell::StatusNotifierItem> item;
    appshell::run_on_main([&] {
        auto created = appshell::StatusNotifierItem::create(
            {"late-menu", "late-menu", "", test_icon(), "/LateMenu"}, {});
        ASSERT_TRUE(created) << created.error();
        item = std::move(*created);
    });
    // For these 300 ms the item exists but nothing serves a menu at "/LateMenu".
    EXPECT_FALSE((*host)->wait_for_item(300ms)) << "registered before its menu existed";

    std::unique_ptr<appshell::DbusMenu> menu;
    appshell::run_on_main([&] {
        // Same path as the item's menu path above, so creating this menu is what allows the item
        // to register.
        auto created = appshell::DbusMenu::create("/LateMenu", test_menu(), {});
        ASSERT_TRUE(created) << created.error();
        menu = std::move(*created);
    });
    const auto registered = (*host)->wait_for_item(10s);
    ASSERT_TRUE(registered);
    const auto layout = (*host)->menu_layout(*registered);
    ASSERT_TRUE(layout) << layout.error();
    EXPECT_EQ(layout->children.size(), 7U);
    // Both objects are created on the loop's thread and are destroyed there too.
    appshell::run_on_main([&] {
        item.reset();
        menu.reset();
    });
}

TEST_F(TrayOnBus, ADroppedTrayLeavesTheHost) {
    auto host = TestTrayHost::start();
    ASSERT_TRUE(host) << host.error();
    auto tray = make_tray();
    ASSERT_TRUE(tray);
    ASSERT_TRUE((*host)->wait_for_item(10s));
    // The watcher forgets the item some time after the tray is gone, so the empty list is polled
    // for.
    drop(tray);
    // The bus name goes with the tray, and the watcher forgets the item.
    EXPECT_TRUE(eventually([&] { return (*host)->items().empty(); }, 10s));
}

} // namespace
