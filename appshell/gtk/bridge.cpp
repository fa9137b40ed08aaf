/*
 * Connects WebKit script messages to the shell's command dispatch. connect_bridge registers a
 * message handler that can reply and ties a BridgeTarget (backend, webview label, frame token) to
 * the signal. on_message parses each message, refuses a wrong token or a non-local page, and
 * otherwise dispatches an Invocation. The Invocation's Responder sends the answer through a shared
 * PendingReply on the main thread. Replies are strings: "r" followed by JSON, or "e" followed by
 * the error text. The file also makes random frame tokens and JavaScript string literals.
 */
#include "appshell/gtk/bridge.hpp"

#include "appshell/gtk/bridge_script.hpp"
#include "appshell/gtk/gtk_backend.hpp"
#include "appshell/gtk/main_thread.hpp"

#include <cstdio>
#include <fmt/format.h>
#include <memory>
#include <optional>
#include <random>

namespace appshell {

namespace {

// The reply slot of one message; released on the main thread whatever thread
// drops the last reference. A slot dropped unanswered leaves the promise pending.
class PendingReply {
  public:
    // Takes its own references to the reply and the JS context; the destructor drops both.
    PendingReply(WebKitScriptMessageReply* reply, JSCContext* context)
        : reply_(webkit_script_message_reply_ref(reply)),
          context_(JSC_CONTEXT(g_object_ref(context))) {}
    ~PendingReply() {
        auto* reply = reply_;
        auto* context = context_;
        // Copies the raw pointers, because the object is already gone when a posted release runs.
        auto release = [reply, context] {
            webkit_script_message_reply_unref(reply);
            g_object_unref(context);
        };
        if (is_main_thread()) {
            release();
        } else {
            post_to_main(release);
        }
    }
    PendingReply(const PendingReply&) = delete;
    PendingReply& operator=(const PendingReply&) = delete;

    // Main thread only.
    void send(const InvokeAnswer& answer) {
        // The first letter tells the page resolved from rejected; for example, Resolved "null"
        // becomes "rnull".
        std::string text;
        if (const auto* resolved = std::get_if<Resolved>(&answer)) {
            text = "r" + resolved->json;
        } else {
            text = "e" + std::get<Rejected>(answer).error;
        }
        // Building from bytes with an explicit size keeps any NUL in the answer.
        GBytes* bytes = g_bytes_new(text.data(), text.size());
        JSCValue* value = jsc_value_new_string_from_bytes(context_, bytes);
        g_bytes_unref(bytes);
        webkit_script_message_reply_return_value(reply_, value);
        g_object_unref(value);
    }

  private:
    WebKitScriptMessageReply* reply_;
    JSCContext* context_;
};

// Gives nullopt when the property is missing or is not a string; reading through bytes keeps the
// full length, including NULs.
std::optional<std::string> string_property(JSCValue* object, const char* name) {
    if (!jsc_value_object_has_property(object, name)) {
        return std::nullopt;
    }
    JSCValue* property = jsc_value_object_get_property(object, name);
    std::optional<std::string> text;
    if (jsc_value_is_string(property)) {
        GBytes* bytes = jsc_value_to_string_as_bytes(property);
        gsize size = 0;
        const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
        // Guards against a null data pointer, which GBytes can give for an empty string.
        text.emplace(data != nullptr ? data : "", size);
        g_bytes_unref(bytes);
    }
    g_object_unref(property);
    return text;
}

std::vector<std::uint8_t> decode_base64(const std::string& text) {
    gsize size = 0;
    // The decoded buffer is owned by g_free and copied out; invalid input yields whatever
    // g_base64_decode returns, possibly empty.
    std::unique_ptr<guchar, decltype(&g_free)> decoded(g_base64_decode(text.c_str(), &size),
                                                       g_free);
    return std::vector<std::uint8_t>(decoded.get(), decoded.get() + size);
}

// One message as the bridge script posts it.
struct Message {
    std::string command;
    InvokePayload payload;
    // The frame's token and its page's address; none when the sender left them out.
    std::optional<std::string> token;
    std::optional<std::string> page;
};

// Reads {cmd, args} or {cmd, bytes}, with token and page; the error text says what is
// wrong.
std::expected<Message, std::string> read_message(JSCValue* value) {
    if (!jsc_value_is_object(value)) {
        return std::unexpected("Invalid invocation: expected an object");
    }
    auto command = string_property(value, "cmd");
    if (!command) {
        return std::unexpected("Invalid invocation: missing command name");
    }
    // token and page stay nullopt when absent, and the check in on_message then refuses the
    // message.
    Message message{
        std::move(*command), {}, string_property(value, "token"), string_property(value, "page")};
    // When both are present, args wins; the size limit is checked on the text before any decoding.
    if (auto args = string_property(value, "args")) {
        if (args->size() > max_invocation_payload) {
            return std::unexpected("Invalid invocation: payload too large");
        }
        message.payload = JsonArgs{std::move(*args)};
        return message;
    }
    if (auto bytes = string_property(value, "bytes")) {
        if (bytes->size() > max_invocation_payload) {
            return std::unexpected("Invalid invocation: payload too large");
        }
        message.payload = RawBytes{decode_base64(*bytes)};
        return message;
    }
    // A message with a command but neither args nor bytes is rejected.
    return std::unexpected("Invalid invocation: missing arguments");
}

struct BridgeTarget {
    GtkBackend* backend;
    std::string webview_label;
    std::string frame_token;
};

// The signal's destroy notify frees the target when the handler is disconnected.
void free_target(gpointer data, GClosure*) {
    std::unique_ptr<BridgeTarget> owned(static_cast<BridgeTarget*>(data));
}

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                    gpointer data) {
    const auto* target = static_cast<BridgeTarget*>(data);
    // Shared so that every Responder copy and every posted task keeps the reply alive; the last
    // release goes to the main thread.
    auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(value));
    // The answer may come from any thread; off the main thread it is copied into a posted task.
    Responder responder([pending](InvokeAnswer answer) {
        if (is_main_thread()) {
            pending->send(answer);
        } else {
            post_to_main([pending, answer = std::move(answer)] { pending->send(answer); });
        }
    });

    // A malformed message is answered with its error, so the page's promise is settled rather than
    // left pending.
    auto message = read_message(value);
    if (!message) {
        responder.reject(message.error());
        return TRUE;
    }
    // Every frame may post to the handler, but only the main frame got the script and
    // its token: a frame of another origin inside the page, or of ours inside another
    // page, is refused, and so is a page that is not the shell's own.
    if (message->token != target->frame_token || !message->page ||
        !target->backend->is_local_uri(*message->page)) {
        responder.reject(fmt::format("Command {} not allowed from this page", message->command));
        return TRUE;
    }
    // Returning TRUE tells WebKit the reply will be given, here later through the responder.
    target->backend->dispatch(Invocation{std::move(message->command), std::move(message->payload),
                                         target->webview_label, std::move(responder)});
    return TRUE;
}

} // namespace

void connect_bridge(WebKitUserContentManager* manager, GtkBackend* backend,
                    std::string webview_label, std::string frame_token) {
    // A null world name registers the handler in the default script world.
    webkit_user_content_manager_register_script_message_handler_with_reply(
        manager, bridge_handler_name, nullptr);
    // The detailed signal name limits the connection to messages for this handler name.
    const std::string signal =
        std::string("script-message-with-reply-received::") + bridge_handler_name;
    auto target =
        std::make_unique<BridgeTarget>(backend, std::move(webview_label), std::move(frame_token));
    // The target's ownership passes to the signal connection, which frees it through free_target.
    g_signal_connect_data(manager, signal.c_str(), G_CALLBACK(on_message), target.release(),
                          free_target, GConnectFlags{});
}

// Four 32-bit random values, each as eight hex digits, give a 32-character token.
std::string new_frame_token() {
    std::random_device source;
    std::string token;
    for (int word = 0; word < 4; ++word) {
        // Zero padding keeps every word eight digits long; for example, 0x1f becomes "0000001f".
        token += fmt::format("{:08x}", static_cast<std::uint32_t>(source()));
    }
    return token;
}

// Wraps text in double quotes for use in script source, escaping quote, backslash and control
// bytes.
std::string js_string_literal(std::string_view text) {
    std::string literal = "\"";
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            literal += '\\';
            literal += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7f) {
            literal += fmt::format("\\u{:04x}", c);
        } else if (c == 0xE2 && i + 2 < text.size() &&
                   static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                   (static_cast<unsigned char>(text[i + 2]) == 0xA8 ||
                    static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
            // U+2028 and U+2029 (UTF-8 E2 80 A8 or A9) end a line inside a string literal in older
            // JavaScript, so they are written as escapes.
            literal += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
            // Skips the two continuation bytes just written as one escape.
            i += 2;
        } else {
            // All other bytes, including other UTF-8 sequences, pass through unchanged.
            literal += static_cast<char>(c);
        }
    }
    literal += '"';
    return literal;
}

} // namespace appshell
