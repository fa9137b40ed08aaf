// The notification plugin against a small notification service of our own on the
// private session bus that the test command starts (tools/test-bus/run-on-test-bus).
#include "appshell/plugins/notification/notification_plugin.hpp"
#include "appshell/testing/recording_app.hpp"

#include <chrono>
#include <future>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace {

using namespace appshell;
using namespace std::chrono_literals;

// Describes only Notify and GetServerInformation. Notify's in-arguments (s u s s s as a{sv} i)
// must match the format string read in on_call, and it answers one id.
constexpr const char* introspection = R"(
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
      <arg type="u" direction="out"/>
    </method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
  </interface>
</node>)";

// What one Notify call carried, kept in call order.
struct Shown {
    std::string app_name;
    std::string summary;
    std::string body;
    std::int32_t expire_timeout;
};

// Owns org.freedesktop.Notifications on a connection of its own, served by a thread
// of its own, and records what it is asked to show.
class FakeNotificationService {
  public:
    // Blocks until serve has registered the object and asked for the name, so a test may call the
    // plugin right after construction. `ready` is captured by reference; this is sound only
    // because started.get() waits for set_value before the constructor's frame ends.
    explicit FakeNotificationService(bool refuse = false) : refuse_(refuse) {
        std::promise<void> ready;
        auto started = ready.get_future();
        thread_ = std::thread([this, &ready] { serve(ready); });
        started.get();
    }
    // serve has already stored context_ and loop_ before signalling ready, so both are valid here.
    ~FakeNotificationService() {
        // Through the service's own context: a quit before the loop runs would be lost.
        g_main_context_invoke(
            context_,
            [](gpointer loop) {
                g_main_loop_quit(static_cast<GMainLoop*>(loop));
                return G_SOURCE_REMOVE;
            },
            loop_);
        // After the quit, serve tears down its connection on its own thread; join waits for that.
        thread_.join();
    }

    // Answers a copy under the lock, because on_call appends from the service thread.
    std::vector<Shown> shown() const {
        const std::lock_guard lock(mutex_);
        return shown_;
    }

  private:
    // Everything here runs on the service thread. The context is pushed as thread default before
    // the connection is made, so the connection's method calls are dispatched to this thread's
    // loop rather than the global one.
    void serve(std::promise<void>& ready) {
        GMainContext* context = g_main_context_new();
        g_main_context_push_thread_default(context);
        context_ = context;
        loop_ = g_main_loop_new(context, FALSE);
        // A new connection of its own, not the process's shared session connection, to the address
        // the test bus exports. Its unique name differs from the plugin's, so the plugin's calls
        // really cross the bus.
        GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
            g_getenv("DBUS_SESSION_BUS_ADDRESS"),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(introspection, nullptr);
        // Static, so it outlives the registration; only method calls are handled, all through
        // on_call.
        static const GDBusInterfaceVTable vtable{
            &FakeNotificationService::on_call, nullptr, nullptr, {}};
        // `this` is handed back to on_call as its last argument.
        const guint object =
            g_dbus_connection_register_object(bus, "/org/freedesktop/Notifications",
                                              node->interfaces[0], &vtable, this, nullptr, nullptr);
        // Own the name before anyone is told the service is there.
        GVariant* owned = g_dbus_connection_call_sync(
            bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "RequestName", g_variant_new("(su)", "org.freedesktop.Notifications", 4u),
            G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
        // Only the reply is released here; ready is signalled next whatever it held.
        if (owned != nullptr) {
            g_variant_unref(owned);
        }
        // Past this point the constructor may return and destroy the promise, so `ready` is not
        // touched again.
        ready.set_value();
        // Runs until the destructor's quit arrives through this context.
        g_main_loop_run(loop_);

        // Teardown runs in reverse of setup: the object is unregistered before the connection
        // closes, and the context is popped only after the loop is gone.
        g_dbus_connection_unregister_object(bus, object);
        g_dbus_connection_close_sync(bus, nullptr, nullptr);
        g_object_unref(bus);
        g_dbus_node_info_unref(node);
        g_main_loop_unref(loop_);
        g_main_context_pop_thread_default(context);
        g_main_context_unref(context);
    }

    // Called on the service thread for each method on the registered object.
    static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                        const gchar* method, GVariant* parameters,
                        GDBusMethodInvocation* invocation, gpointer self_pointer) {
        auto* self = static_cast<FakeNotificationService*>(self_pointer);
        // Answered before the refuse check, so a refusing service still answers this query.
        if (std::string_view(method) == "GetServerInformation") {
            g_dbus_method_invocation_return_value(
                invocation, g_variant_new("(ssss)", "fake", "zuvo tests", "1.0", "1.2"));
            return;
        }
        if (self->refuse_) {
            // The error's message is what the plugin reports, as in "Failed to show the
            // notification: Too many at once".
            g_dbus_method_invocation_return_dbus_error(
                invocation, "org.freedesktop.Notifications.Error.Refused", "Too many at once");
            return;
        }
        const gchar* app = nullptr;
        const gchar* summary = nullptr;
        const gchar* body = nullptr;
        gint32 expire = 0;
        // The &s strings borrow from `parameters` and are copied into Shown before this call
        // returns. The nullptr targets skip replaces_id, the icon, the actions and the hints.
        g_variant_get(parameters, "(&su&s&s&s@as@a{sv}i)", &app, nullptr, nullptr, &summary, &body,
                      nullptr, nullptr, &expire);
        std::uint32_t id = 0;
        {
            const std::lock_guard lock(self->mutex_);
            self->shown_.push_back({app, summary, body, expire});
            // Ids count the notifications shown so far: 1 for the first, 2 for the second, and
            // never 0.
            id = static_cast<std::uint32_t>(self->shown_.size());
        }
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", id));
    }

    // Fixed at construction; on_call reads it on the service thread without locking.
    bool refuse_;
    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<Shown> shown_;
};

class NotificationTest : public ::testing::Test {
  protected:
    // The promise is shared because the responder may be called from a pool thread after a
    // timed-out call has returned; the shared pointer keeps the promise alive for that late
    // answer.
    InvokeAnswer call(std::string_view command, std::string args = "{}") {
        auto promise = std::make_shared<std::promise<InvokeAnswer>>();
        auto future = promise->get_future();
        plugin_->invoke(command,
                        Invocation{"plugin:notification|" + std::string(command),
                                   JsonArgs{std::move(args)}, "main",
                                   Responder([promise](InvokeAnswer a) { promise->set_value(a); })},
                        app_.handle);
        // Only a guard against a hang: the bus answers long before.
        if (future.wait_for(30s) != std::future_status::ready) {
            ADD_FAILURE() << command << " was never answered";
            return Rejected{"no answer"};
        }
        return future.get();
    }
    // Answers the resolved JSON text, or "" with a recorded failure. The streamed std::get runs
    // only when the expectation fails, that is, only when the answer is a Rejected.
    std::string resolved(std::string_view command, std::string args = "{}") {
        const auto answer = call(command, std::move(args));
        const auto* value = std::get_if<Resolved>(&answer);
        EXPECT_TRUE(value) << command << ": " << std::get<Rejected>(answer).error;
        return value ? value->json : "";
    }
    std::string rejected(std::string_view command, std::string args = "{}") {
        const auto answer = call(command, std::move(args));
        const auto* error = std::get_if<Rejected>(&answer);
        EXPECT_TRUE(error) << command << " resolved " << std::get<Resolved>(answer).json;
        return error ? error->error : "";
    }

    // "ZUVO" is what the fake service records as each notification's app name.
    std::unique_ptr<Plugin> plugin_ = make_notification_plugin({.app_name = "ZUVO"});
    appshell::testing::RecordingHandle app_ = appshell::testing::make_recording_handle();
};

// Shared by several tests; shown as the first notification in
// NotifyShowsTitleAndBodyUnderTheProductName.
constexpr const char* hello = R"({"options":{"title":"ZUVO VPN","body":"Connected to Berlin"}})";

// No FakeNotificationService is constructed here, so no one owns the name on the test bus and
// every query sees no service.
TEST_F(NotificationTest, WithoutAServiceNotifyRejectsAndPermissionIsDenied) {
    EXPECT_EQ(resolved("is_permission_granted"), "false");
    EXPECT_EQ(resolved("request_permission"), "\"denied\"");
    EXPECT_EQ(resolved("permission_state"), "\"denied\"");

    const auto error = rejected("notify", hello);

    EXPECT_TRUE(error.starts_with("Notifications are not available: ")) << error;
}

TEST_F(NotificationTest, NotifyShowsTitleAndBodyUnderTheProductName) {
    FakeNotificationService service;

    EXPECT_EQ(resolved("is_permission_granted"), "true");
    EXPECT_EQ(resolved("request_permission"), "\"granted\"");
    EXPECT_EQ(resolved("notify", hello), "null");
    EXPECT_EQ(resolved("notify", R"({"options":{"title":"Only a title"}})"), "null");

    const auto shown = service.shown();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].app_name, "ZUVO");
    EXPECT_EQ(shown[0].summary, "ZUVO VPN");
    EXPECT_EQ(shown[0].body, "Connected to Berlin");
    // -1 is the expire timeout the plugin sends, as recorded by the fake service.
    EXPECT_EQ(shown[0].expire_timeout, -1);
    EXPECT_EQ(shown[1].summary, "Only a title");
    // A missing body reaches the bus as an empty string.
    EXPECT_EQ(shown[1].body, "");
}

TEST_F(NotificationTest, AServiceThatRefusesIsReportedWithItsReason) {
    FakeNotificationService service(/*refuse=*/true);

    EXPECT_EQ(rejected("notify", hello), "Failed to show the notification: Too many at once");
}

struct BadOptions {
    const char* args;
    const char* error;
};

class NotifyArguments : public NotificationTest,
                        public ::testing::WithParamInterface<BadOptions> {};

// The service is running, so a rejection here can only come from argument checking; shown()
// staying empty proves the bus was never asked.
TEST_P(NotifyArguments, AreCheckedBeforeTheBusIsAsked) {
    FakeNotificationService service;

    EXPECT_EQ(rejected("notify", GetParam().args), GetParam().error);
    EXPECT_TRUE(service.shown().empty());
}

// Both "{}" and the non-object "[]" are reported as a missing options key. The NUL cases name the
// field ("a title", "a body") with the message bus_text builds.
INSTANTIATE_TEST_SUITE_P(
    Notification, NotifyArguments,
    ::testing::Values(BadOptions{"{}", "invalid args `options` for command `notify`: command "
                                       "notify missing required key options"},
                      BadOptions{R"({"options":{"body":"b"}})",
                                 "invalid args `options` for command `notify`: missing field "
                                 "`title`"},
                      BadOptions{R"({"options":{"title":"t","body":7}})",
                                 "invalid args `options` for command `notify`: invalid type: "
                                 "integer `7`, expected a string"},
                      BadOptions{R"({"options":"hello"})",
                                 "invalid args `options` for command `notify`: invalid type: "
                                 "string \"hello\", expected struct Notification"},
                      BadOptions{R"({"options":null})",
                                 "invalid args `options` for command `notify`: invalid type: "
                                 "null, expected struct Notification"},
                      BadOptions{"[]", "invalid args `options` for command `notify`: command "
                                       "notify missing required key options"},
                      BadOptions{R"({"options":{"title":"ZUVO\u0000 VPN"}})",
                                 "invalid args `options` for command `notify`: a title must not "
                                 "contain the character U+0000"},
                      BadOptions{R"({"options":{"title":"t","body":"Connected\u0000 to Berlin"}})",
                                 "invalid args `options` for command `notify`: a body must not "
                                 "contain the character U+0000"}));

// These answer at once without touching the bus; create_channel falls through to the unsupported
// branch.
TEST_F(NotificationTest, QueriesOfKeptNotificationsAnswerEmpty) {
    for (const char* command : {"get_active", "get_pending", "list_channels"}) {
        EXPECT_EQ(resolved(command), "[]") << command;
    }
    EXPECT_EQ(rejected("create_channel"),
              "The notification command create_channel is not supported on this desktop");
}

} // namespace
