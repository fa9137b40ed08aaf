#include "common/util/fatal.hpp"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace zuvo {
namespace {

constexpr int fatal_exit_code = 101;

std::atomic<FatalHook> installed_hook{nullptr};

// Held by the thread that is ending the process; others wait here for the exit.
std::mutex& exit_mutex() {
    static std::mutex mutex;
    return mutex;
}

thread_local bool in_fatal = false;

} // namespace

bool install_fatal_hook(FatalHook hook) noexcept {
    FatalHook none = nullptr;
    return installed_hook.compare_exchange_strong(none, hook, std::memory_order_acq_rel);
}

void fatal(std::string_view message) noexcept {
    const bool reentered = in_fatal;
    in_fatal = true;
    if (!reentered) {
        // Never unlocked: the holder ends the process.
        exit_mutex().lock();
        if (auto hook = installed_hook.load(std::memory_order_acquire)) {
            hook(message);
        }
    }
    std::fwrite(message.data(), 1, message.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
    std::_Exit(fatal_exit_code);
}

} // namespace zuvo
