/*
 * Serves compiled-in files from a generated table. get binary-searches for the key and
 * Brotli-decodes its stream on every call, iterate hands out the stored compressed bytes, and
 * csp_hashes joins the global and per-page script hash sources. The provider keeps only a
 * reference to the table, so the table must outlive it.
 */
#include "shell/config/asset_provider.hpp"

#include <algorithm>
#include <brotli/decode.h>
#include <memory>

namespace zuvo::shell::config {

namespace {

constexpr std::size_t chunk_size = 4096;

struct DecoderDeleter {
    void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};

} // namespace

// If the decoder cannot be created the result is empty, the same as for a corrupt stream.
std::optional<std::vector<std::uint8_t>> decompress(std::string_view stream) {
    std::unique_ptr<BrotliDecoderState, DecoderDeleter> decoder(
        BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
    if (!decoder) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> out;
    // The compressed length is only a starting capacity; the output grows past it as chunks
    // arrive.
    out.reserve(stream.size());
    auto next_in = reinterpret_cast<const std::uint8_t*>(stream.data());
    std::size_t available_in = stream.size();
    std::uint8_t chunk[chunk_size];
    for (;;) {
        std::uint8_t* next_out = chunk;
        std::size_t available_out = chunk_size;
        const auto result = BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in,
                                                          &available_out, &next_out, nullptr);
        // The decoder advances next_out past what it wrote, so this appends exactly this pass's
        // output. A filled chunk with NEEDS_MORE_OUTPUT loops for another pass.
        out.insert(out.end(), chunk, next_out);
        if (result == BROTLI_DECODER_RESULT_SUCCESS) {
            return out;
        }
        // Needing more input with none left means the stream ended early.
        if (result == BROTLI_DECODER_RESULT_ERROR ||
            (result == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT && available_in == 0)) {
            return std::nullopt;
        }
    }
}

AssetProvider::AssetProvider(const EmbeddedTable& table) : table_(table) {}

std::optional<std::vector<std::uint8_t>> AssetProvider::get(std::string_view key) const {
    // The binary search works only because the generated entries are sorted by key. A prefix or
    // near-match lands on a different key and is rejected on the next line.
    const auto entry = std::ranges::lower_bound(table_.entries, key, {}, &EmbeddedEntry::key);
    if (entry == table_.entries.end() || entry->key != key) {
        return std::nullopt;
    }
    return decompress(entry->data);
}

void AssetProvider::iterate(
    const std::function<void(std::string_view, std::span<const std::uint8_t>)>& visit) const {
    for (const auto& entry : table_.entries) {
        // Hands over the stored Brotli bytes, not the decoded content.
        visit(entry.key,
              {reinterpret_cast<const std::uint8_t*>(entry.data.data()), entry.data.size()});
    }
}

std::vector<std::string> AssetProvider::csp_hashes(std::string_view page_key) const {
    std::vector<std::string> sources(table_.script_sources.begin(), table_.script_sources.end());
    // Every page entry with this key adds its sources, in table order. An unknown page gives only
    // the global sources.
    for (const auto& page : table_.pages) {
        if (page.page == page_key) {
            sources.insert(sources.end(), page.sources.begin(), page.sources.end());
        }
    }
    return sources;
}

} // namespace zuvo::shell::config
