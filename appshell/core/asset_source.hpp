#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace appshell {

// The compiled-in user-interface files as the shell reads them: keys are paths
// from the root of the built folder, beginning with "/".
class AssetSource {
  public:
    virtual ~AssetSource() = default;

    // The decompressed content of the entry with exactly this key, or none.
    virtual std::optional<std::vector<std::uint8_t>> get(std::string_view key) const = 0;
    // Every entry with its stored (compressed) bytes.
    virtual void
    iterate(const std::function<void(std::string_view key, std::span<const std::uint8_t> stored)>&
                visit) const = 0;
    // The script hash sources ("'sha256-…'") that complete the policy of this page.
    virtual std::vector<std::string> csp_hashes(std::string_view page_key) const = 0;
};

} // namespace appshell
