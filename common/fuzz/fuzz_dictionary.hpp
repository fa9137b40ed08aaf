#pragma once

// What a fuzz target gives the shared coverage driver besides its libFuzzer-style
// entry point `LLVMFuzzerTestOneInput`.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace zuvo::fuzz {

using Input = std::vector<std::uint8_t>;

struct Dictionary {
    // The first corpus: valid inputs of every shape.
    std::vector<Input> seeds;
    // Byte runs worth splicing in: structure, escapes, edge values.
    std::vector<Input> tokens;
    // A target's own mutation, offered beside the generic ones (none: not offered);
    // for example fixing a length word so that bodies get decoded.
    void (*repair)(Input&) = nullptr;
    std::size_t max_corpus = 4096;
};

// Defined once by each fuzz target.
Dictionary dictionary();

// Text to bytes, for dictionaries written as strings.
inline Input bytes_of(std::string_view text) {
    return {text.begin(), text.end()};
}

} // namespace zuvo::fuzz
