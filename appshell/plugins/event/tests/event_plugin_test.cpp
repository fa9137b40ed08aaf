/*
 * Drives the event plugin against a recording app handle and checks two things: the answer text,
 * and the events the app recorded. Answers come back from call_inline as one string, "r" and the
 * JSON for a resolve, or "e" and the text for a reject. The table cases cover each command's
 * success and argument errors. The separate tests cover listener numbering, a failing emit and a
 * missing main window.
 */
#include "appshell/plugins/event/event_plugin.hpp"
#include "appshell/testing/plugin_call.hpp"
#include "appshell/testing/recording_app.hpp"

#include <gtest/gtest.h>

namespace {

using namespace appshell;
using appshell::testing::EmittedEvent;

// A new fixture per test gives a fresh plugin, so listener numbers start again at 1, and a fresh
// recorder with no events.
struct Fixture {
    appshell::testing::RecordingHandle app = appshell::testing::make_recording_handle();
    std::unique_ptr<Plugin> plugin = make_event_plugin();

    // Takes any payload, such as RawBytes. The string overload below wraps JSON text as JsonArgs.
    std::string call(std::string_view command, InvokePayload payload) {
        return appshell::testing::call_inline(*plugin, app.handle, command, std::move(payload));
    }
    std::string call(std::string_view command, std::string args) {
        return call(command, JsonArgs{std::move(args)});
    }
};

// `answer` carries the r/e prefix. `emitted` lists the recorded events in order, each a name and
// its payload JSON, and stays empty when nothing may be sent.
struct Case {
    const char* name;
    const char* command;
    const char* args;
    const char* answer;
    std::vector<EmittedEvent> emitted;
};

class EventCommands : public ::testing::TestWithParam<Case> {};

TEST_P(EventCommands, AnswerAndEmit) {
    Fixture f;
    EXPECT_EQ(f.call(GetParam().command, GetParam().args), GetParam().answer);
    EXPECT_EQ(f.app.app->events(), GetParam().emitted);
}

// Some cases show less obvious rules. A target other than "main" resolves null with no event. A
// non-object payload reads as if the event key were missing. The name "a.b" fails the name check
// even for listen.
INSTANTIATE_TEST_SUITE_P(
    Event, EventCommands,
    ::testing::Values(
        Case{"Emit",
             "emit",
             R"({"event":"tray-navigate","payload":{"to":"/settings"}})",
             "rnull",
             {{"tray-navigate", R"({"to":"/settings"})"}}},
        Case{"EmitWithoutPayload",
             "emit",
             R"({"event":"window-hidden"})",
             "rnull",
             {{"window-hidden", "null"}}},
        Case{"EmitToMain",
             "emit_to",
             R"({"target":"main","event":"a:b/c_d","payload":[1]})",
             "rnull",
             {{"a:b/c_d", "[1]"}}},
        Case{"EmitToMainAsObject",
             "emit_to",
             R"({"target":{"kind":"WebviewWindow","label":"main"},"event":"x","payload":"t"})",
             "rnull",
             {{"x", R"("t")"}}},
        Case{"EmitToAnotherWindow", "emit_to", R"({"target":"settings","event":"x"})", "rnull", {}},
        Case{"EmitToWithoutTarget",
             "emit_to",
             R"({"event":"x"})",
             "einvalid args `target` for command `emit_to`: command emit_to missing required key "
             "target",
             {}},
        Case{"EmitToANumber",
             "emit_to",
             R"({"target":5,"event":"x"})",
             "einvalid args `target` for command `emit_to`: invalid type: integer `5`, expected "
             "a window label or {label}",
             {}},
        Case{"EmitToAnObjectWithoutLabel",
             "emit_to",
             R"({"target":{"kind":"Any"},"event":"x"})",
             "einvalid args `target` for command `emit_to`: missing field `label`",
             {}},
        Case{"BadEventName",
             "emit",
             R"({"event":"no spaces"})",
             "eInvalid event name: no spaces",
             {}},
        Case{"ListenToABadName", "listen", R"({"event":"a.b"})", "eInvalid event name: a.b", {}},
        Case{"EventNotText",
             "emit",
             R"({"event":5})",
             "einvalid args `event` for command `emit`: invalid type: integer `5`, expected a "
             "string",
             {}},
        Case{"EventMissing",
             "listen",
             R"({"handler":4})",
             "einvalid args `event` for command `listen`: command listen missing required key "
             "event",
             {}},
        Case{"NotAnObject",
             "emit",
             R"("tray-navigate")",
             "einvalid args `event` for command `emit`: command emit missing required key event",
             {}},
        Case{"Unlisten", "unlisten", R"({"event":"x","eventId":3})", "rnull", {}},
        Case{"UnlistenNegative",
             "unlisten",
             R"({"event":"x","eventId":-1})",
             "einvalid args `eventId` for command `unlisten`: invalid value: integer `-1`, "
             "expected u64",
             {}},
        Case{"UnlistenFraction",
             "unlisten",
             R"({"event":"x","eventId":1.5})",
             "einvalid args `eventId` for command `unlisten`: invalid type: floating point "
             "`1.5`, expected u64",
             {}},
        Case{"UnlistenWithoutId",
             "unlisten",
             R"({"event":"x"})",
             "einvalid args `eventId` for command `unlisten`: command unlisten missing required "
             "key eventId",
             {}},
        Case{"Unknown", "once", R"({"event":"x"})", "eCommand plugin:event|once not found", {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Two listens for the same event get 1 then 2. Removing id 1 twice answers null both times because
// ids are never tracked. Listening sends no event.
TEST(Listen, EachListenerGetsANumberOfItsOwn) {
    Fixture f;
    EXPECT_EQ(f.call("listen", R"({"event":"vpn-status-sync","handler":4})"), "r1");
    EXPECT_EQ(f.call("listen", R"({"event":"vpn-status-sync","handler":4})"), "r2");
    EXPECT_EQ(f.call("unlisten", R"({"event":"vpn-status-sync","eventId":1})"), "rnull");
    EXPECT_EQ(f.call("unlisten", R"({"event":"vpn-status-sync","eventId":1})"), "rnull");
    EXPECT_TRUE(f.app.app->events().empty());
}

// The emit_event error text becomes the rejection unchanged, with no prefix added.
TEST(Emit, FailureOfTheShellIsTheAnswer) {
    Fixture f;
    f.app.app->set_emit_failure("the event loop is not running");
    EXPECT_EQ(f.call("emit", R"({"event":"x"})"), "ethe event loop is not running");
}

// Even with target "main", no main window means null and no event.
TEST(EmitTo, NoMainWindowDeliversNothing) {
    Fixture f;
    f.app.app->set_main_window_exists(false);
    EXPECT_EQ(f.call("emit_to", R"({"target":"main","event":"x"})"), "rnull");
    EXPECT_TRUE(f.app.app->events().empty());
}

// A bytes payload has no keys, so reading `event` fails first, with the message naming the bytes
// payload.
TEST(Emit, RawBytesAreRefused) {
    Fixture f;
    EXPECT_EQ(f.call("emit", RawBytes{{1}}),
              "einvalid args `event` for command `emit`: command emit expected a value for key "
              "event but the IPC call used a bytes payload");
}

} // namespace
