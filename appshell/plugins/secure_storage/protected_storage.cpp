#include "appshell/plugins/secure_storage/protected_storage.hpp"

#include <cstdio>
#include <fmt/format.h>

namespace appshell::secure_storage {

ProtectedStorage::ProtectedStorage(SecretService service, CredentialFile file)
    : service_(std::move(service)), file_(std::move(file)) {}

std::expected<std::optional<std::string>, std::string>
ProtectedStorage::get(const std::string& key) const {
    auto kept = file_.get(key);
    if (kept && *kept) {
        // A service answers again: the value leaves the file. When the file cannot
        // give it up, the service's copy goes too, so that neither copy goes stale.
        if (service_.store(key, **kept)) {
            if (!file_.remove(key)) {
                (void)service_.clear(key);
            }
        }
        return kept;
    }
    auto stored = service_.lookup(key);
    if (!stored) {
        // No service: the file is all there is.
        if (!kept) {
            return kept;
        }
        return std::nullopt;
    }
    if (!kept) {
        warn_file_set_aside(kept.error());
    }
    return stored;
}

std::expected<void, std::string> ProtectedStorage::set(const std::string& key,
                                                       const std::string& value) const {
    if (!service_.store(key, value)) {
        return file_.set(key, value);
    }
    return drop_file_copy(key);
}

std::expected<void, std::string> ProtectedStorage::remove(const std::string& key) const {
    if (service_.clear(key)) {
        return drop_file_copy(key);
    }
    // Without a service its items cannot be reached, by this call or by a later get
    // while the session lasts; the file is what decides.
    return file_.remove(key);
}

std::expected<void, std::string> ProtectedStorage::drop_file_copy(const std::string& key) const {
    auto kept = file_.get(key);
    if (!kept) {
        // A file that cannot be read holds no copy that a get would prefer.
        warn_file_set_aside(kept.error());
        return {};
    }
    if (!*kept) {
        return {};
    }
    // A copy that stays would be read first and hide the change: then the change
    // has not taken.
    return file_.remove(key);
}

void ProtectedStorage::warn_file_set_aside(const std::string& cause) const {
    if (warned_) {
        return;
    }
    warned_ = true;
    fmt::print(stderr, "warning: the credential file {} is left aside: {}\n", file_.path().string(),
               cause);
}

} // namespace appshell::secure_storage
