#pragma once

#include "appshell/core/app_handle.hpp"
#include "appshell/gtk/gobject_ptr.hpp"

#include <expected>
#include <functional>
#include <gio/gio.h>
#include <memory>
#include <string>
#include <vector>

namespace appshell {

// Runs in the first copy of the program, on the main thread, when another copy
// starts: with that copy's arguments and working directory.
using SecondInstanceHandler = std::function<void(
    const AppHandle& app, std::vector<std::string> arguments, std::string working_directory)>;

// One running copy per user session: the first copy owns a well-known name on
// the session bus; a later copy hands its arguments to the owner and ends.
class SingleInstance {
  public:
    enum class Role { first, second };

    // Claims `bus_name` ("com.example.app") on the session bus. The first copy keeps
    // the returned object; the handler receives every later copy's start. A second
    // copy has told the first one about its start when this returns.
    static std::expected<std::pair<Role, std::unique_ptr<SingleInstance>>, std::string>
    claim(const std::string& bus_name, std::function<AppHandle()> app,
          SecondInstanceHandler handler);

    SingleInstance(GObjectPtr<GDBusConnection> bus, std::string bus_name,
                   std::function<AppHandle()> app, SecondInstanceHandler handler);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Gives the name up at once, so that a new start of the program can own it.
    void release();

  private:
    static void on_method_call(GDBusConnection*, const char* sender, const char* path,
                               const char* interface, const char* method, GVariant* parameters,
                               GDBusMethodInvocation* invocation, gpointer self);

    GObjectPtr<GDBusConnection> bus_;
    std::string bus_name_;
    std::function<AppHandle()> app_;
    SecondInstanceHandler handler_;
    unsigned registration_ = 0;
    bool owns_name_ = false;
};

} // namespace appshell
