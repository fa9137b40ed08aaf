#include "shell/src/ota/storage_carry.hpp"

#include "common/json/reader.hpp"
#include "shell/src/ota/file_io.hpp"

#include <algorithm>
#include <fmt/format.h>
#include <functional>
#include <thread>

namespace zuvo::ota {

namespace {

// Local storage holds a few megabytes at most.
constexpr std::size_t max_snapshot = 16 * 1024 * 1024;

// Only the embedded interface writes the snapshot.
constexpr std::string_view embedded_origin = "app://localhost";

// At document start of every page. On app: it sends a snapshot at start and after each
// change (one request in flight, changes of one turn batched); on ota: it copies the
// snapshot in unless the marker says it was done, keeping the marker across clear().
constexpr std::string_view carry_script = R"JS((function () {
  "use strict";
  var PATH = "/.zuvo/local-storage";
  var MARKER = "zuvo.localStorageCarried";
  var storage;
  try { storage = window.localStorage; } catch (e) { return; }
  if (!storage) return;
  var proto = Storage.prototype;
  function after(name, then) {
    var original = proto[name];
    Object.defineProperty(proto, name, {
      configurable: true, writable: true,
      value: function () {
        var result = original.apply(this, arguments);
        if (this === storage) then();
        return result;
      }
    });
  }
  if (location.protocol === "app:") {
    var scheduled = false, sending = false, again = false;
    var snapshot = function () {
      var all = {};
      for (var i = 0; i < storage.length; i++) {
        var key = storage.key(i);
        all[key] = storage.getItem(key);
      }
      return JSON.stringify(all);
    };
    var send = function () {
      scheduled = false;
      if (sending) { again = true; return; }
      sending = true;
      var body = snapshot();
      fetch("ota://localhost" + PATH,
            { method: "POST", body: body, keepalive: body.length < 60000 })
        .catch(function () {})
        .then(function () {
          sending = false;
          if (again) { again = false; send(); }
        });
    };
    var schedule = function () {
      if (!scheduled) { scheduled = true; setTimeout(send, 0); }
    };
    after("setItem", schedule);
    after("removeItem", schedule);
    after("clear", schedule);
    schedule();
  } else if (location.protocol === "ota:") {
    after("clear", function () { storage.setItem(MARKER, "1"); });
    if (storage.getItem(MARKER) !== null) return;
    var request = new XMLHttpRequest();
    try {
      request.open("GET", PATH, false);
      request.send();
    } catch (e) { return; }
    if (request.status !== 200) return;
    var carried;
    try { carried = JSON.parse(request.responseText); } catch (e) { return; }
    for (var key in carried) {
      if (Object.prototype.hasOwnProperty.call(carried, key) &&
          typeof carried[key] === "string" && storage.getItem(key) === null) {
        storage.setItem(key, carried[key]);
      }
    }
    storage.setItem(MARKER, "1");
  }
})();)JS";

SchemeResponse plain(int status, std::string_view text) {
    return {status, {{"Content-Type", "text/plain"}}, {text.begin(), text.end()}};
}

std::optional<std::string_view> header(const SchemeRequest& request, std::string_view name) {
    const auto equal = [](std::string_view a, std::string_view b) {
        return std::ranges::equal(a, b, [](char x, char y) {
            return std::tolower(static_cast<unsigned char>(x)) ==
                   std::tolower(static_cast<unsigned char>(y));
        });
    };
    for (const auto& [key, value] : request.headers) {
        if (equal(key, name)) {
            return value;
        }
    }
    return std::nullopt;
}

// A snapshot is a JSON object whose values are all strings.
bool is_snapshot(std::string_view text) {
    const auto value = json::parse_value(text);
    if (!value) {
        return false;
    }
    const auto* object = value->if_object();
    return object != nullptr && std::ranges::all_of(*object, [](const json::Member& member) {
               return member.value.if_string() != nullptr;
           });
}

SchemeResponse store_snapshot(const SchemeRequest& request, const std::filesystem::path& file) {
    if (header(request, "Origin") != embedded_origin) {
        return plain(403, "Forbidden");
    }
    const std::string_view text(reinterpret_cast<const char*>(request.body.data()),
                                request.body.size());
    if (request.body.size() > max_snapshot || !is_snapshot(text)) {
        return plain(400, "Bad Request");
    }
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    // Each request writes its own temporary file; the rename puts one whole snapshot in
    // place. Requests of one page come one after the other.
    auto temporary = file;
    temporary += fmt::format(".{}.tmp", std::hash<std::thread::id>{}(std::this_thread::get_id()));
    if (!write_file_durably(temporary, request.body)) {
        remove_all_quietly(temporary);
        return plain(500, "Internal Server Error");
    }
    // What the page stored is the user's own: not for other accounts of the machine.
    std::filesystem::permissions(
        temporary, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write, error);
    std::filesystem::rename(temporary, file, error);
    if (error) {
        remove_all_quietly(temporary);
        return plain(500, "Internal Server Error");
    }
    return {204, {{"Content-Type", "text/plain"}}, {}};
}

} // namespace

std::filesystem::path storage_snapshot_path(const std::filesystem::path& ota_root) {
    return ota_root / "local-storage.json";
}

SchemeResponse answer_storage_carry(const SchemeRequest& request,
                                    const std::filesystem::path& ota_root) {
    const auto file = storage_snapshot_path(ota_root);
    if (request.method == "POST") {
        return store_snapshot(request, file);
    }
    if (request.method != "GET") {
        return plain(405, "Method Not Allowed");
    }
    // Only the snapshot itself: a link planted at its name is never followed.
    auto bytes = read_regular_file(file);
    if (!bytes) {
        return plain(404, "Not Found");
    }
    return {200, {{"Content-Type", "application/json"}}, std::move(*bytes)};
}

namespace {

class StorageCarryPlugin : public appshell::Plugin {
  public:
    std::string name() const override { return "storage-carry"; }
    std::optional<std::string> page_script() const override { return std::string(carry_script); }
    void invoke(std::string_view command, appshell::Invocation invocation,
                const appshell::AppHandle&) override {
        invocation.responder.reject(fmt::format("Command {} not found", command));
    }
};

} // namespace

std::unique_ptr<appshell::Plugin> make_storage_carry_plugin() {
    return std::make_unique<StorageCarryPlugin>();
}

} // namespace zuvo::ota
