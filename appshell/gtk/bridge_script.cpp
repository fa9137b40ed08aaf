#include "appshell/gtk/bridge_script.hpp"

namespace appshell {

namespace {

// Invocations go to the with-reply message handler: {cmd, args: JSON text} or
// {cmd, bytes: base64} for binary payloads. The reply is one string: "r" + JSON
// text to resolve with, or "e" + the error text to reject with. A reply that never
// comes (the native side dropped it) leaves the promise pending, as an unanswered
// command does.
constexpr const char* script = R"JS((function () {
  if (window.__ZUVO__) return;
  var channel = window.webkit && window.webkit.messageHandlers &&
    window.webkit.messageHandlers.zuvo;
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
        if (args instanceof ArrayBuffer || ArrayBuffer.isView(args)) {
          message = { cmd: String(cmd), bytes: toBase64(args) };
        } else {
          var text = JSON.stringify(args === undefined ? {} : args);
          message = { cmd: String(cmd), args: text === undefined ? "{}" : text };
        }
      } catch (e) {
        reject(String(e && e.message || e));
        return;
      }
      channel.postMessage(message).then(function (reply) {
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

std::string bridge_script(const std::string& arch) {
    std::string text = script;
    text.replace(text.find("@ARCH@"), 6, arch);
    return text;
}

} // namespace appshell
