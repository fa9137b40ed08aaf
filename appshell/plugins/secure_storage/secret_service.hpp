#pragma once

#include <expected>
#include <optional>
#include <string>

namespace appshell::secure_storage {

// Items of the user's Secret Service (its default collection), found by the
// application identifier and the key. Every call blocks until the service answers;
// an error means that no service answered (no session bus, no service, a locked or
// failed collection) and carries the cause.
class SecretService {
  public:
    explicit SecretService(std::string application_id);

    // None when the service holds no item for the key.
    std::expected<std::optional<std::string>, std::string> lookup(const std::string& key) const;
    // Replaces the item of the key, or creates it.
    std::expected<void, std::string> store(const std::string& key, const std::string& value) const;
    // Removes the item of the key; a key without one is no error.
    std::expected<void, std::string> clear(const std::string& key) const;

  private:
    std::string application_id_;
};

} // namespace appshell::secure_storage
