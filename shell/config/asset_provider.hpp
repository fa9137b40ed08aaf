#pragma once

#include "appshell/core/asset_source.hpp"
#include "shell/config/embedded_table.hpp"

namespace zuvo::shell::config {

// The compiled-in user-interface files: exact-key look-up in the sorted table,
// Brotli decompression per call (nothing cached), and the policy's hash sources.
class AssetProvider : public appshell::AssetSource {
  public:
    explicit AssetProvider(const EmbeddedTable& table);

    std::optional<std::vector<std::uint8_t>> get(std::string_view key) const override;
    void
    iterate(const std::function<void(std::string_view key, std::span<const std::uint8_t> stored)>&
                visit) const override;
    // The global script sources, then the page's own ones.
    std::vector<std::string> csp_hashes(std::string_view page_key) const override;

  private:
    const EmbeddedTable& table_;
};

// The decompressed stream, or none when it is corrupt or ends early. Decodes in
// 4096-byte steps into a buffer first sized to the stream's length.
std::optional<std::vector<std::uint8_t>> decompress(std::string_view stream);

} // namespace zuvo::shell::config
