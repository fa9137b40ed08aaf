#include "appshell/plugins/secure_storage/protected_storage.hpp"

namespace appshell::secure_storage {

ProtectedStorage::ProtectedStorage(SecretService service, CredentialFile file)
    : service_(std::move(service)), file_(std::move(file)) {}

std::expected<std::optional<std::string>, std::string>
ProtectedStorage::get(const std::string& key) const {
    auto kept = file_.get(key);
    if (!kept) {
        return kept;
    }
    if (*kept) {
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
        // No service: the file, which holds nothing for the key, is all there is.
        return std::nullopt;
    }
    return stored;
}

std::expected<void, std::string> ProtectedStorage::set(const std::string& key,
                                                       const std::string& value) const {
    if (!service_.store(key, value)) {
        return file_.set(key, value);
    }
    // A copy left in the file would be read first and hide the new value.
    return file_.remove(key);
}

std::expected<void, std::string> ProtectedStorage::remove(const std::string& key) const {
    // Without a service its items cannot be reached, by this call or by a later get
    // while the session lasts; the file is what decides.
    (void)service_.clear(key);
    return file_.remove(key);
}

} // namespace appshell::secure_storage
