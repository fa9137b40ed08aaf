#pragma once

#include "appshell/plugins/secure_storage/credential_file.hpp"
#include "appshell/plugins/secure_storage/secret_service.hpp"

#include <expected>
#include <optional>
#include <string>

namespace appshell::secure_storage {

// The page's credentials: in the Secret Service, or in the user's own file while no
// service answers. A key is in the file only when its last change found no
// service, so the file's copy is the newer one: it is read first, and moved into
// the service as soon as one answers. While a service answers, a file that cannot
// be read (damaged, not ours, not a regular file) holds nothing: it is reported as a
// warning and left as it is, never as the failure of the call. Blocking; callers
// keep it off the main thread and call it one at a time.
class ProtectedStorage {
  public:
    ProtectedStorage(SecretService service, CredentialFile file);

    std::expected<std::optional<std::string>, std::string> get(const std::string& key) const;
    std::expected<void, std::string> set(const std::string& key, const std::string& value) const;
    std::expected<void, std::string> remove(const std::string& key) const;

  private:
    // After the service took a change of the key: the file's copy goes.
    std::expected<void, std::string> drop_file_copy(const std::string& key) const;
    void warn_file_set_aside(const std::string& cause) const;

    SecretService service_;
    CredentialFile file_;
    mutable bool warned_ = false; // once per run is enough
};

} // namespace appshell::secure_storage
