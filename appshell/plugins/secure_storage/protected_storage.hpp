#pragma once

#include "appshell/plugins/secure_storage/credential_file.hpp"
#include "appshell/plugins/secure_storage/secret_service.hpp"

#include <expected>
#include <optional>
#include <string>

namespace appshell::secure_storage {

// The page's credentials: in the Secret Service, or in the user's own file while no
// service answers at all.
//
// While a service answers, its word holds: a value it keeps is never replaced from the
// file, and a refusal (a locked keyring) is the call's failure, never "no value" and
// never a reason to write the file. A value the file holds from a session without a
// service moves into the service when the service has none for the key, and only from
// a file of the user's own that no one else can write; anything else at the file's
// place is left as it is, with one warning.
//
// Without a service the file is all there is. What cannot serve as the file (damaged,
// not the user's own, not a regular file) is moved aside under a name that says so,
// never removed, and storage goes on with a new file.
//
// Blocking; callers keep it off the main thread and call it one at a time.
class ProtectedStorage {
  public:
    ProtectedStorage(SecretService service, CredentialFile file);

    std::expected<std::optional<std::string>, std::string> get(const std::string& key) const;
    std::expected<void, std::string> set(const std::string& key, const std::string& value) const;
    std::expected<void, std::string> remove(const std::string& key) const;

    // Only the file, never the Secret Service: for a build that must leave the user's
    // keyring alone.
    static ProtectedStorage file_only(CredentialFile file);

  private:
    ProtectedStorage(std::optional<SecretService> service, CredentialFile file);

    // The file alone: an unusable file is set aside once and the operation run again.
    template <class Operation> auto on_file_alone(Operation operation) const;
    // The service took a change of the key; a copy in the file would outlive it.
    std::expected<void, std::string> drop_file_copy(const std::string& key) const;
    void warn_left_in_place(const std::string& reason) const;

    std::optional<SecretService> service_;
    CredentialFile file_;
    mutable bool warned_ = false; // once per run is enough
};

} // namespace appshell::secure_storage
