/*
 * Shared test helpers for the OTA code. OtaManagerTestAccess sets or reads the manager's held
 * manifest and state through the members' own write() and read() awaits. Its functions return
 * awaitables, so a test hands them to run_task, which drives one coroutine to completion on a
 * private io_context and rethrows anything the coroutine threw. TempDir owns a uniquely named
 * folder for one test. The file helpers read and write whole files as raw bytes.
 */
#pragma once

#include "appshell/testing/recording_app.hpp"
#include "shell/src/ota/ota_manager.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace zuvo::ota {

// Reaches the manager's held manifest and state, for arranging a test.
class OtaManagerTestAccess {
  public:
    static boost::asio::awaitable<void> hold_manifest(OtaManager& manager,
                                                      std::optional<OtaManifest> manifest) {
        *co_await manager.pending_manifest_.write() = std::move(manifest);
    }
    static boost::asio::awaitable<OtaState> state(OtaManager& manager) {
        co_return *co_await manager.state_.read();
    }
};

} // namespace zuvo::ota

namespace zuvo::ota::testing {

// Runs one task to its end on a private event loop.
template <class T> T run_task(boost::asio::awaitable<T> task) {
    boost::asio::io_context context;
    std::optional<T> result;
    std::exception_ptr failure;
    // The completion handler writes into these locals by reference. context.run() returns only
    // once no work is left, so they are set before they are read.
    boost::asio::co_spawn(context, std::move(task), [&](std::exception_ptr error, T value) {
        failure = error;
        if (!error) {
            result = std::move(value);
        }
    });
    context.run();
    if (failure) {
        std::rethrow_exception(failure);
    }
    // When no exception was captured, the handler has stored the value, so the dereference finds
    // one.
    return std::move(*result);
}

inline void run_task(boost::asio::awaitable<void> task) {
    boost::asio::io_context context;
    std::exception_ptr failure;
    boost::asio::co_spawn(context, std::move(task),
                          [&](std::exception_ptr error) { failure = error; });
    context.run();
    if (failure) {
        std::rethrow_exception(failure);
    }
}

// A fresh folder under the system's temporary folder, removed at the end.
class TempDir {
  public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "ota-test-XXXXXX").string();
        // mkdtemp creates the folder and rewrites the XXXXXX in the buffer in place, which is why
        // pattern then holds the real path. A test cannot go on without its folder, hence the
        // abort.
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        path_ = pattern;
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir() {
        std::error_code ignored;
        // Owner permissions are added back before removal so that a test which took them away does
        // not leave its folder behind. Errors are swallowed so the destructor never throws.
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

inline std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    // A file that cannot be opened yields an empty string rather than an error.
    text << in.rdbuf();
    return text.str();
}

inline void write_text(const std::filesystem::path& path, std::string_view text) {
    // Parent folders are created first, so callers can write straight into nested paths such as a
    // bundle's assets folder.
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

inline std::vector<std::uint8_t> bytes_of(std::string_view text) {
    return {text.begin(), text.end()};
}

} // namespace zuvo::ota::testing
