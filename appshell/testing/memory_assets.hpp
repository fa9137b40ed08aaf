#pragma once

#include "appshell/core/asset_source.hpp"

#include <map>
#include <string>
#include <utility>

namespace appshell::testing {

// Test pages served from memory: each path ("/index.html") to its text, with the same
// script hash sources for the policy of every page.
class MemoryAssets : public AssetSource {
  public:
    using Files = std::map<std::string, std::string, std::less<>>;

    explicit MemoryAssets(Files files, std::vector<std::string> csp_hashes = {})
        : files_(std::move(files)), csp_hashes_(std::move(csp_hashes)) {}

    std::optional<std::vector<std::uint8_t>> get(std::string_view key) const override {
        const auto found = files_.find(key);
        if (found == files_.end()) {
            return std::nullopt;
        }
        return std::vector<std::uint8_t>(found->second.begin(), found->second.end());
    }
    void iterate(const std::function<void(std::string_view, std::span<const std::uint8_t>)>&)
        const override {}
    std::vector<std::string> csp_hashes(std::string_view) const override { return csp_hashes_; }

  private:
    Files files_;
    std::vector<std::string> csp_hashes_;
};

} // namespace appshell::testing
