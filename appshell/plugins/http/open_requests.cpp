/*
 * Keeps the page's streamed requests by rid behind one mutex. The entries are shared pointers, so
 * a task that is still running keeps its entry alive after it leaves the table.
 */
#include "appshell/plugins/http/open_requests.hpp"

#include <fmt/format.h>

namespace appshell {

OpenRequest::OpenRequest(const boost::asio::any_io_executor& executor)
    : strand(boost::asio::make_strand(executor)), alarm(strand) {
    // Set to the latest time point, so a wait made before any deadline is given rings only on a
    // cancel.
    alarm.expires_at(boost::asio::steady_timer::time_point::max());
}

std::expected<std::shared_ptr<OpenRequest>, std::string>
OpenRequests::open(std::uint64_t rid, const boost::asio::any_io_executor& executor) {
    std::lock_guard lock(mutex_);
    // A taken id is refused before the capacity check, and the capacity counts only the entries
    // still in the table.
    if (entries_.contains(rid)) {
        return std::unexpected(fmt::format("request id {} is already in use", rid));
    }
    if (entries_.size() >= capacity) {
        return std::unexpected(fmt::format("too many open requests: at most {} at once", capacity));
    }
    auto entry = std::make_shared<OpenRequest>(executor);
    entries_.emplace(rid, entry);
    return entry;
}

std::shared_ptr<OpenRequest> OpenRequests::find(std::uint64_t rid) const {
    std::lock_guard lock(mutex_);
    auto found = entries_.find(rid);
    return found == entries_.end() ? nullptr : found->second;
}

std::shared_ptr<OpenRequest> OpenRequests::close(std::uint64_t rid) {
    std::lock_guard lock(mutex_);
    auto found = entries_.find(rid);
    if (found == entries_.end()) {
        return nullptr;
    }
    auto entry = std::move(found->second);
    entries_.erase(found);
    return entry;
}

void OpenRequests::close(std::uint64_t rid, const std::shared_ptr<OpenRequest>& entry) {
    std::lock_guard lock(mutex_);
    auto found = entries_.find(rid);
    // Compares the pointer, so a task that finishes late cannot remove a newer entry opened under
    // the same rid.
    if (found != entries_.end() && found->second == entry) {
        entries_.erase(found);
    }
}

} // namespace appshell
