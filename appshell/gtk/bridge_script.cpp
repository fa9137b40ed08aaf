#include "appshell/gtk/bridge_script.hpp"

namespace appshell {

namespace {

// Invocations go to the with-reply message handler: {cmd, args: JSON text} or
// {cmd, bytes: base64} for binary payloads, each with the frame's token and its page's
// address. The handler and the location are taken at document start, before any of the
// page's own scripts could replace them. The reply is one string: "r" + JSON
// text to resolve with, or "e" + the error text to reject with. A reply that never
// comes (the native side dropped it) leaves the promise pending, as an unanswered
// command does.
constexpr const char* script = R"JS((function () {
  if (window.__ZUVO__) return;
  var channel = window.webkit && window.webkit.messageHandlers &&
    window.webkit.messageHandlers.zuvo;
  var post = channel.postMessage.bind(channel);
  var here = window.location;
  var token = "@TOKEN@";
  var listeners = Object.create(null);
  function toBase64(view) {
    var bytes = new Uint8Array(view.buffer || view, view.byteOffset || 0,
      view.byteLength);
    var text = "";
    for (var i = 0; i < bytes.length; i += 0x8000) {
      text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    }
    return btoa(text);
  }
  function invoke(cmd, args) {
    return new Promise(function (resolve, reject) {
      var message;
      try {
        // Literals define their own properties: no setter of the page's sees the token.
        if (args instanceof ArrayBuffer || ArrayBuffer.isView(args)) {
          message = { cmd: String(cmd), bytes: toBase64(args), token: token,
            page: here.href };
        } else {
          var text = JSON.stringify(args === undefined ? {} : args);
          message = { cmd: String(cmd), args: text === undefined ? "{}" : text,
            token: token, page: here.href };
        }
      } catch (e) {
        reject(String(e && e.message || e));
        return;
      }
      post(message).then(function (reply) {
        if (typeof reply !== "string") return;
        var body = reply.slice(1);
        if (reply[0] === "r") {
          try { resolve(JSON.parse(body)); } catch (e) { reject(String(e.message)); }
        } else {
          reject(body);
        }
      }, function (error) {
        reject(String(error && error.message || error));
      });
    });
  }
  function listen(event, handler) {
    var name = String(event);
    var entry = { handler: handler };
    (listeners[name] = listeners[name] || []).push(entry);
    return function unlisten() {
      var list = listeners[name] || [];
      var at = list.indexOf(entry);
      if (at >= 0) list.splice(at, 1);
    };
  }
  function emit(event, payload) {
    (listeners[event] || []).slice().forEach(function (entry) {
      try { entry.handler(payload); }
      catch (e) { console.error(e); }
    });
  }
  Object.defineProperty(window, "__ZUVO__", {
    value: Object.freeze({
      invoke: invoke,
      listen: listen,
      platform: Object.freeze({ os: "windows", family: "windows", arch: "@ARCH@" }),
      isShell: true
    })
  });
  Object.defineProperty(window, "__ZUVO_EMIT__", { value: emit });
})();
)JS";

} // namespace

std::string bridge_script(const std::string& arch, const std::string& frame_token) {
    std::string text = script;
    text.replace(text.find("@ARCH@"), 6, arch);
    text.replace(text.find("@TOKEN@"), 7, frame_token);
    return text;
}

} // namespace appshell
