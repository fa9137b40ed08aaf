/*
 * Sends get, set and remove to the Secret Service when one is present and answers, and to the
 * credential file otherwise. A service failure marked absent falls back to the file; any other
 * service failure becomes the call's error. With a service, get moves a value found only in the
 * file into the service and then out of the file, while set and remove drop any file copy.
 * File-only calls go through on_file_alone, which sets aside a file that cannot serve and retries
 * once. warned_ limits the warnings about the file to one per object.
 */
#include "appshell/plugins/secure_storage/protected_storage.hpp"

#include <cstdio>
#include <fmt/format.h>
#include <type_traits>

namespace appshell::secure_storage {

namespace {

// What the call answers when the file system failed it.
template <class T> std::expected<T, std::string> file_result(std::expected<T, FileFault> result) {
    // Only the fault's text survives; unusable_as is dropped, so callers get a plain message.
    if (!result) {
        return std::unexpected(std::move(result.error().text));
    }
    // For void there is no value to move out, so an empty expected is returned.
    if constexpr (std::is_void_v<T>) {
        return {};
    } else {
        return std::move(*result);
    }
}

} // namespace

ProtectedStorage::ProtectedStorage(SecretService service, CredentialFile file)
    : ProtectedStorage(std::optional<SecretService>(std::move(service)), std::move(file)) {}

ProtectedStorage::ProtectedStorage(std::optional<SecretService> service, CredentialFile file)
    : service_(std::move(service)), file_(std::move(file)) {}

// Without a service, every call goes to the file.
ProtectedStorage ProtectedStorage::file_only(CredentialFile file) {
    return ProtectedStorage(std::optional<SecretService>(), std::move(file));
}

template <class Operation> auto ProtectedStorage::on_file_alone(Operation operation) const {
    auto result = operation();
    // Successes and file system failures (empty unusable_as) pass straight through. Only a fault
    // that names what lies at the path leads to setting it aside.
    if (result || result.error().unusable_as.empty()) {
        return file_result(std::move(result));
    }
    // If set_aside fails, the original fault text and the rename error are joined into one
    // message, and the operation is not retried.
    auto aside = file_.set_aside(result.error());
    if (!aside) {
        return file_result(decltype(result)(
            std::unexpected(FileFault{"", fmt::format("{}, and it cannot be moved aside: {}",
                                                      result.error().text, aside.error())})));
    }
    fmt::print(stderr, "warning: {}: moved to {}; a new credential file takes its place\n",
               result.error().text, aside->string());
    // Runs once more on the now free path; a second unusable fault comes back as text with no
    // further set-aside.
    return file_result(operation());
}

std::expected<std::optional<std::string>, std::string>
ProtectedStorage::get(const std::string& key) const {
    const auto alone = [&] { return on_file_alone([&] { return file_.get(key); }); };
    if (!service_) {
        return alone();
    }
    auto stored = service_->lookup(key);
    if (!stored) {
        // Only absence of any service falls back to the file. A locked keyring is not absent and
        // returns its cause as the error.
        if (stored.error().absent) {
            return alone();
        }
        return std::unexpected(std::move(stored.error().cause));
    }
    // The file is read even when the service answered, to find a copy to move in. A file fault
    // here only warns; the file is never set aside on this path.
    auto kept = file_.get(key);
    if (!kept) {
        warn_left_in_place(kept.error().text);
        return *stored;
    }
    // With no file copy, the service's answer stands, whether a value or none.
    if (!*kept) {
        return *stored;
    }
    // The service's value wins, and the file copy stays in place.
    if (*stored) {
        warn_left_in_place(fmt::format("the keyring holds its own value of {}", key));
        return *stored;
    }
    // Left from a session without a service: it moves in, and then out of the file.
    if (auto moved = service_->store(key, **kept); !moved) {
        // If the service will not take the value, the file keeps it and its value is returned.
        warn_left_in_place(
            fmt::format("the keyring does not take {}: {}", key, moved.error().cause));
        return *kept;
    }
    // Once the service holds the value, a failure to drop the file copy only warns, and get still
    // returns the value.
    if (auto dropped = file_.remove(key); !dropped) {
        warn_left_in_place(dropped.error().text);
    }
    return *kept;
}

std::expected<void, std::string> ProtectedStorage::set(const std::string& key,
                                                       const std::string& value) const {
    const auto alone = [&] { return on_file_alone([&] { return file_.set(key, value); }); };
    if (!service_) {
        return alone();
    }
    if (auto stored = service_->store(key, value); !stored) {
        if (stored.error().absent) {
            return alone();
        }
        return std::unexpected(std::move(stored.error().cause));
    }
    // An older copy would move back in should the keyring lose the item.
    if (auto dropped = drop_file_copy(key); !dropped) {
        // The service took the value, so set succeeds even when the file copy could not be
        // dropped.
        warn_left_in_place(dropped.error());
    }
    return {};
}

std::expected<void, std::string> ProtectedStorage::remove(const std::string& key) const {
    const auto alone = [&] { return on_file_alone([&] { return file_.remove(key); }); };
    if (!service_) {
        return alone();
    }
    if (auto cleared = service_->clear(key); !cleared) {
        if (cleared.error().absent) {
            return alone();
        }
        return std::unexpected(std::move(cleared.error().cause));
    }
    // A copy that stayed would move back in at the next get: then nothing was deleted.
    return drop_file_copy(key);
}

std::expected<void, std::string> ProtectedStorage::drop_file_copy(const std::string& key) const {
    // A file that cannot be read gives success with a warning. Only a key actually present is
    // removed, and that removal's error becomes the result.
    auto kept = file_.get(key);
    if (!kept) {
        // Nothing is ever taken from a file that cannot be read.
        warn_left_in_place(kept.error().text);
        return {};
    }
    if (!*kept) {
        return {};
    }
    return file_result(file_.remove(key));
}

void ProtectedStorage::warn_left_in_place(const std::string& reason) const {
    // Only the first reason is printed for each object; later reasons are not shown.
    if (warned_) {
        return;
    }
    warned_ = true;
    fmt::print(stderr, "warning: the credential file {} is left as it is: {}\n",
               file_.path().string(), reason);
}

} // namespace appshell::secure_storage
