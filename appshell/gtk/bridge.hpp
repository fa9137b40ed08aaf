#pragma once

#include <string>
#include <string_view>
#include <webkit2/webkit2.h>

namespace appshell {

class GtkBackend;

// Connects the with-reply message handler of one web view's content manager to the
// backend: every message becomes an Invocation from that web view, or a rejection
// when it is malformed or comes from any frame but the main frame of one of the shell's
// own pages (the one that holds `frame_token`, whose page is the shell's).
void connect_bridge(WebKitUserContentManager* manager, GtkBackend* backend,
                    std::string webview_label, std::string frame_token);

// A new web view's secret for the bridge script: 128 random bits as hexadecimal text.
std::string new_frame_token();

// The text as a JavaScript string literal (double quotes, every control
// character and U+2028/U+2029 escaped).
std::string js_string_literal(std::string_view text);

// The largest invocation payload the bridge accepts, in bytes.
inline constexpr std::size_t max_invocation_payload = 16 * 1024 * 1024;

} // namespace appshell
