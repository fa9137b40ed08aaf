/*
 * Implements the "autostart" plugin: enable writes a desktop entry that starts the program at
 * login, disable deletes it and is_enabled checks for it. Each command yields either JSON answer
 * text or an error message, which invoke hands to the responder as a resolve or a reject. The
 * entry path is rebuilt from the autostart folder and the app identifier on every call. The file
 * is written through a hidden temporary sibling that is filled, synced and then renamed over the
 * target.
 */
#include "appshell/plugins/autostart/autostart_plugin.hpp"

#include "appshell/core/process_control.hpp"
#include "appshell/plugins/autostart/desktop_entry.hpp"
#include "common/util/os_error.hpp"

#include <cerrno>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

namespace appshell {

namespace {

namespace fs = std::filesystem;

// This reads errno at once, so it must run right after the failing call, before anything else can
// overwrite it.
std::string last_os_error() {
    return zuvo::os_error_text(errno);
}

// Gives the new file its mode, writes the text and flushes it to the disk.
std::expected<void, std::string> fill_file(int fd, std::string_view text) {
    // mkostemp creates the file for its owner only, so the entry is given the usual readable mode
    // before it takes its real name.
    if (::fchmod(fd, 0644) != 0) {
        return std::unexpected(last_os_error());
    }
    // write may take fewer bytes than asked, so the rest is sent again from where it stopped; an
    // interrupted call is retried.
    while (!text.empty()) {
        const ssize_t written = ::write(fd, text.data(), text.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::unexpected(last_os_error());
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    // The data is flushed before the rename, so the real name is not given to data still held only
    // in memory.
    if (::fsync(fd) != 0) {
        return std::unexpected(last_os_error());
    }
    return {};
}

// Writes the file through a temporary sibling and a rename, so that a reader never
// sees half an entry.
std::expected<void, std::string> write_file_atomically(const fs::path& path,
                                                       std::string_view text) {
    std::error_code error;
    fs::create_directories(path.parent_path(), error);
    if (error) {
        return std::unexpected(zuvo::os_error_text(error));
    }
    // For /home/u/.config/autostart/x.desktop, the template is
    // /home/u/.config/autostart/.x.desktop-XXXXXX, and mkostemp replaces the Xs. Staying in the
    // same folder keeps the rename within one file system.
    std::string temporary = path.parent_path() / ("." + path.filename().string() + "-XXXXXX");
    // O_CLOEXEC keeps the descriptor out of any program started while it is open.
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        return std::unexpected(last_os_error());
    }
    const auto filled = fill_file(fd, text);
    ::close(fd);
    if (filled && ::rename(temporary.c_str(), path.c_str()) == 0) {
        return {};
    }
    // If filling worked, then the rename failed and errno still holds its error, since close ran
    // before the rename. The cause is taken before unlink can change errno.
    const auto failure = filled ? last_os_error() : filled.error();
    ::unlink(temporary.c_str());
    return std::unexpected(failure);
}

class AutostartPlugin final : public Plugin {
  public:
    explicit AutostartPlugin(AutostartSettings settings) : settings_(std::move(settings)) {}

    std::string name() const override { return "autostart"; }

    void invoke(std::string_view command, Invocation invocation, const AppHandle&) override {
        const Responder& responder = invocation.responder;
        // Every branch below assigns it, so its default empty string is never sent.
        std::expected<std::string, std::string> answer;
        if (command == "enable") {
            answer = enable();
        } else if (command == "disable") {
            answer = disable();
        } else if (command == "is_enabled") {
            answer = is_enabled();
        } else {
            answer = std::unexpected(fmt::format("Command {} not found", command));
        }
        if (answer) {
            responder.resolve(std::move(*answer));
        } else {
            responder.reject(std::move(answer.error()));
        }
    }

  private:
    std::expected<fs::path, std::string> entry_path() const {
        auto folder = autostart::autostart_folder();
        if (!folder) {
            return std::unexpected(folder.error());
        }
        // For app_id com.example.client, the path is <folder>/com.example.client.desktop.
        return *folder / (settings_.app_id + ".desktop");
    }

    std::expected<std::string, std::string> enable() const {
        const auto fail = [](std::string cause) {
            return std::unexpected(fmt::format("Failed to enable start at login: {}", cause));
        };
        auto program = settings_.program;
        if (program.empty()) {
            auto running = running_program_path();
            if (!running) {
                return fail(std::move(running.error()));
            }
            program = std::move(*running);
        }
        // An entry for a file that is gone would start nothing at the next login.
        struct stat status {};
        // stat follows symbolic links, so a link to a regular file is accepted.
        if (::stat(program.c_str(), &status) != 0) {
            return fail(fmt::format("{}: {}", program.string(), last_os_error()));
        }
        if (!S_ISREG(status.st_mode)) {
            return fail(fmt::format("{} is not a program file", program.string()));
        }
        const auto path = entry_path();
        if (!path) {
            return fail(path.error());
        }
        const auto entry = autostart::desktop_entry(settings_.app_name, program);
        if (!entry) {
            return fail(entry.error());
        }
        if (auto written = write_file_atomically(*path, *entry); !written) {
            return fail(fmt::format("{}: {}", path->string(), written.error()));
        }
        // "null" is the JSON answer of a command with no result.
        return "null";
    }

    std::expected<std::string, std::string> disable() const {
        const auto path = entry_path();
        if (!path) {
            return std::unexpected(
                fmt::format("Failed to disable start at login: {}", path.error()));
        }
        // A missing entry counts as already disabled, so disabling twice succeeds.
        if (::unlink(path->c_str()) != 0 && errno != ENOENT) {
            return std::unexpected(fmt::format("Failed to disable start at login: {}: {}",
                                               path->string(), last_os_error()));
        }
        return "null";
    }

    std::expected<std::string, std::string> is_enabled() const {
        const auto path = entry_path();
        if (!path) {
            return std::unexpected(path.error());
        }
        struct stat status {};
        if (::stat(path->c_str(), &status) != 0) {
            // ENOTDIR means some part of the path is a file, so no entry can be there.
            if (errno == ENOENT || errno == ENOTDIR) {
                return "false";
            }
            return std::unexpected(fmt::format("Failed to read the start-at-login entry {}: {}",
                                               path->string(), last_os_error()));
        }
        // A folder or other non-regular file under the entry's name does not count as enabled.
        return S_ISREG(status.st_mode) ? "true" : "false";
    }

    AutostartSettings settings_;
};

} // namespace

std::unique_ptr<Plugin> make_autostart_plugin(AutostartSettings settings) {
    return std::make_unique<AutostartPlugin>(std::move(settings));
}

} // namespace appshell
