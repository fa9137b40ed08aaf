// The two service commands through the dispatcher and the systemd backend,
// against a stand-in for systemd on a private message bus that takes the place
// of the system bus: which unit-file and active states count, a unit systemd
// does not know, and a manager that never answers.

#include "appshell/testing/recording_app.hpp"
#include "shell/src/lib/tests/invoke_client.hpp"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <future>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// The environment handed to the spawned bus daemon, so it inherits this process's variables.
extern char** environ;

namespace {

using namespace zuvo::shell::testing;
using namespace std::chrono_literals;

// Introspection data for the parts of systemd the backend uses: the manager's LoadUnit method and
// the unit's three string properties.
constexpr const char* manager_xml =
    "<node><interface name='org.freedesktop.systemd1.Manager'>"
    "<method name='LoadUnit'><arg type='s' name='name' direction='in'/>"
    "<arg type='o' name='unit' direction='out'/></method>"
    "</interface></node>";
constexpr const char* unit_xml = "<node><interface name='org.freedesktop.systemd1.Unit'>"
                                 "<property name='LoadState' type='s' access='read'/>"
                                 "<property name='UnitFileState' type='s' access='read'/>"
                                 "<property name='ActiveState' type='s' access='read'/>"
                                 "</interface></node>";
// The one object path LoadUnit returns, whatever name is asked for. The unit's properties are
// served there.
constexpr const char* unit_path = "/org/freedesktop/systemd1/unit/ZUVODaemon_2eservice";

// What the stand-in says about the one unit it knows.
struct Unit {
    std::string load_state = "loaded";
    std::string unit_file_state = "enabled";
    std::string active_state = "active";
    bool answers = true;
};

// A private bus (a dbus-daemon of its own) with a stand-in for systemd on it,
// served from a thread of its own. The system bus of this process is pointed
// at it before anything asks for the system bus.
class FakeSystemd {
  public:
    FakeSystemd() {
        // The environment variable is set before this process's first request for the system bus.
        // GLib's shared system-bus connection then uses this address for the backend's later
        // requests too.
        address_ = start_bus();
        ::setenv("DBUS_SYSTEM_BUS_ADDRESS", address_.c_str(), 1);
        // The bus goes before the process does: that must not end the process.
        GDBusConnection* system = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, nullptr);
        if (system != nullptr) {
            g_dbus_connection_set_exit_on_close(system, FALSE);
            g_object_unref(system);
        }
        // The constructor returns only after serve has registered the objects and requested
        // systemd's name. This means the first test finds them in place.
        std::promise<void> ready;
        auto started = ready.get_future();
        service_ = std::thread([this, &ready] { serve(ready); });
        started.wait();
    }

    // Quitting the loop lets serve answer held calls and close its connection. Only then is the
    // bus daemon terminated and reaped.
    ~FakeSystemd() {
        if (loop_ != nullptr) {
            g_main_loop_quit(loop_);
        }
        service_.join();
        if (bus_pid_ > 0) {
            ::kill(bus_pid_, SIGTERM);
            ::waitpid(bus_pid_, nullptr, 0);
        }
    }

    // Replaces the unit's answers and forgets earlier requests, so asked() reflects only the
    // current case.
    void set(Unit unit) {
        std::lock_guard lock(mutex_);
        unit_ = std::move(unit);
        asked_.clear();
    }

    std::vector<std::string> asked() const {
        std::lock_guard lock(mutex_);
        return asked_;
    }

  private:
    // Starts dbus-daemon in the foreground with its address printed to a pipe, and returns the
    // first line as the address.
    std::string start_bus() {
        int out[2];
        if (::pipe(out) != 0) {
            throw std::runtime_error("pipe");
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::string program = "/usr/bin/dbus-daemon";
        // The tests' own bus: no service of the machine's can be started on it.
        std::string config = "--config-file=" ZUVO_TEST_BUS_CONFIG;
        std::string nofork = "--nofork";
        std::string print = "--print-address=1";
        char* argv[] = {program.data(), config.data(), nofork.data(), print.data(), nullptr};
        // The parent closes its write end next, so that read sees end-of-file if the child exits
        // without printing.
        const int spawned = ::posix_spawn(&bus_pid_, argv[0], &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        if (spawned != 0) {
            ::close(out[0]);
            throw std::runtime_error("cannot start dbus-daemon");
        }
        std::string line;
        pollfd ready{out[0], POLLIN, 0};
        char c = 0;
        // Reads one byte at a time up to the newline, and stops when 10 seconds pass without data.
        // An empty line throws.
        while (::poll(&ready, 1, 10'000) > 0 && ::read(out[0], &c, 1) == 1 && c != '\n') {
            line.push_back(c);
        }
        ::close(out[0]);
        if (line.empty()) {
            throw std::runtime_error("dbus-daemon printed no address");
        }
        return line;
    }

    // Runs on the service thread with a main context of its own, so the callbacks run on this
    // thread and touch shared fields only under mutex_.
    void serve(std::promise<void>& ready) {
        GMainContext* context = g_main_context_new();
        g_main_context_push_thread_default(context);
        loop_ = g_main_loop_new(context, FALSE);
        // A connection of its own, separate from the process's system-bus connection that the
        // backend uses.
        GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
            address_.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        GDBusNodeInfo* manager = g_dbus_node_info_new_for_xml(manager_xml, nullptr);
        GDBusNodeInfo* unit = g_dbus_node_info_new_for_xml(unit_xml, nullptr);
        // Method calls on the manager go to on_call, and property reads on the unit go to
        // on_property. Nothing else is handled.
        static const GDBusInterfaceVTable manager_calls = {
            &FakeSystemd::on_call, nullptr, nullptr, {}};
        static const GDBusInterfaceVTable unit_properties = {
            nullptr, &FakeSystemd::on_property, nullptr, {}};
        g_dbus_connection_register_object(connection, "/org/freedesktop/systemd1",
                                          manager->interfaces[0], &manager_calls, this, nullptr,
                                          nullptr);
        g_dbus_connection_register_object(connection, unit_path, unit->interfaces[0],
                                          &unit_properties, this, nullptr, nullptr);
        // Takes systemd's well-known name, so calls the backend addresses to it arrive here. The
        // reply is discarded.
        GVariant* owned = g_dbus_connection_call_sync(
            connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "RequestName", g_variant_new("(su)", "org.freedesktop.systemd1", 4u), nullptr,
            G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
        if (owned != nullptr) {
            g_variant_unref(owned);
        }
        ready.set_value();
        g_main_loop_run(loop_);
        // Calls held for a non-answering unit get an error now, so none is left pending when the
        // connection closes.
        for (auto* invocation : held_) {
            g_dbus_method_invocation_return_dbus_error(
                invocation, "org.freedesktop.DBus.Error.Failed", "shutting down");
        }
        g_dbus_connection_close_sync(connection, nullptr, nullptr);
        g_object_unref(connection);
        g_dbus_node_info_unref(manager);
        g_dbus_node_info_unref(unit);
        g_main_loop_unref(loop_);
        g_main_context_pop_thread_default(context);
        g_main_context_unref(context);
    }

    // Records each unit name asked for under the lock. It then either answers with the one path
    // or, for a non-answering unit, keeps the invocation.
    static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                        GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
        auto* fake = static_cast<FakeSystemd*>(self);
        const gchar* name = nullptr;
        g_variant_get(parameters, "(&s)", &name);
        std::lock_guard lock(fake->mutex_);
        fake->asked_.emplace_back(name);
        if (!fake->unit_.answers) {
            fake->held_.push_back(invocation); // answered only at shutdown
            return;
        }
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", unit_path));
    }

    // Any name other than LoadState and UnitFileState reads ActiveState, which covers the three
    // introspected properties.
    static GVariant* on_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                 const gchar* property, GError**, gpointer self) {
        auto* fake = static_cast<FakeSystemd*>(self);
        std::lock_guard lock(fake->mutex_);
        const std::string name = property;
        const auto& value = name == "LoadState"       ? fake->unit_.load_state
                            : name == "UnitFileState" ? fake->unit_.unit_file_state
                                                      : fake->unit_.active_state;
        return g_variant_new_string(value.c_str());
    }

    pid_t bus_pid_ = -1;
    std::string address_;
    std::thread service_;
    GMainLoop* loop_ = nullptr;
    mutable std::mutex mutex_;
    Unit unit_;
    std::vector<std::string> asked_;
    // Invocations held unanswered. on_call fills this list, and serve drains it after the loop
    // ends.
    std::vector<GDBusMethodInvocation*> held_;
};

FakeSystemd& systemd() {
    static FakeSystemd fake;
    return fake;
}

struct ServiceCase {
    const char* name;
    Unit unit;
    bool installed;
    bool running;
};

class ServiceCommands : public ::testing::TestWithParam<ServiceCase> {};

// Each command loads the unit once, so every case expects exactly two LoadUnit requests, even when
// the manager never answers.
TEST_P(ServiceCommands, AnswerFromTheUnitsStates) {
    systemd().set(GetParam().unit);
    auto recording = appshell::testing::make_recording_handle();
    EXPECT_EQ(invoke(recording.handle, "vpn_is_service_installed"),
              ok(GetParam().installed ? "true" : "false"));
    EXPECT_EQ(invoke(recording.handle, "vpn_is_service_running"),
              ok(GetParam().running ? "true" : "false"));
    const auto asked = systemd().asked();
    EXPECT_EQ(asked, (std::vector<std::string>{"ZUVODaemon.service", "ZUVODaemon.service"}));
}

// A loaded unit that answers, with the two states each case varies.
Unit unit(const char* unit_file_state, const char* active_state) {
    return Unit{"loaded", unit_file_state, active_state, true};
}

// no_such_unit and masked_unit fail at LoadState before any other property is read.
// manager_never_answers makes both commands wait out the backend's 2-second bus timeout, and both
// answer false.
INSTANTIATE_TEST_SUITE_P(
    States, ServiceCommands,
    ::testing::Values(
        ServiceCase{"automatic_and_running", unit("enabled", "active"), true, true},
        ServiceCase{"automatic_but_stopped", unit("enabled", "inactive"), true, false},
        ServiceCase{"automatic_and_failed", unit("enabled", "failed"), true, false},
        ServiceCase{"automatic_and_reloading", unit("enabled", "reloading"), true, true},
        ServiceCase{"on_demand_while_running", unit("static", "active"), false, true},
        ServiceCase{"indirect_while_starting", unit("indirect", "activating"), false, false},
        ServiceCase{"disabled_while_running", unit("disabled", "active"), false, true},
        ServiceCase{"automatic_while_stopping", unit("enabled", "deactivating"), true, false},
        ServiceCase{"unit_file_state_unknown", unit("enabled-runtime", "maintenance"), false,
                    false},
        ServiceCase{"no_such_unit", Unit{"not-found", "", "inactive", true}, false, false},
        ServiceCase{"masked_unit", Unit{"masked", "masked", "inactive", true}, false, false},
        ServiceCase{"manager_never_answers", Unit{"loaded", "enabled", "active", false}, false,
                    false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
