#pragma once

#include <expected>
#include <optional>
#include <string>

namespace appshell::secure_storage {

// Why the service did not do what was asked.
struct ServiceFailure {
    // No Secret Service answered at all: no session bus, or none running or startable.
    // Otherwise one answered and refused (a locked keyring, no collection to store in,
    // a dismissed prompt).
    bool absent = false;
    std::string cause;
};

// Items of the user's Secret Service (its default collection), found by the
// application identifier and the key. Every call blocks until the service answers.
class SecretService {
  public:
    explicit SecretService(std::string application_id);

    // None when the service holds no item for the key. An item that stays locked (no
    // prompt could unlock it) is a refusal, never "no item".
    std::expected<std::optional<std::string>, ServiceFailure> lookup(const std::string& key) const;
    // Replaces the item of the key, or creates it.
    std::expected<void, ServiceFailure> store(const std::string& key,
                                              const std::string& value) const;
    // Removes the item of the key; a key without one is no error.
    std::expected<void, ServiceFailure> clear(const std::string& key) const;

  private:
    std::string application_id_;
};

} // namespace appshell::secure_storage
