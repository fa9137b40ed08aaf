// A bounded coverage-guided mutation driver for the frame fuzz target.
//
// The codec is compiled with g++'s -fsanitize-coverage=trace-pc; the callback
// below marks a bit per (previous block, block) pair, and an input that marks a
// new bit joins the corpus. Bounded by iterations and seconds so that it runs
// as a unit test; the sanitizers report faults, the failing input is printed.
//
//   frame_fuzz [--iterations N] [--seconds S] [--seed N] [FILE...]
//
// With files, each is run once (to replay a reported input).

#include "zuvo-transport/fuzz/frame_fuzz_target.hpp"

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <sanitizer/common_interface_defs.h>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

using zuvo::transport::Bytes;

constexpr std::size_t map_size = 1 << 16;
constexpr std::size_t max_input = 4096;
constexpr std::size_t max_corpus = 2048;

// Written by the coverage callback; the process is single-threaded.
std::array<std::uint8_t, map_size> edges{};
std::uintptr_t previous_block = 0;
const Bytes* current_input = nullptr;

void print_current_input() {
    if (current_input == nullptr) {
        return;
    }
    std::fprintf(stderr, "fuzz input (%zu bytes, hex):", current_input->size());
    for (std::uint8_t b : *current_input) {
        std::fprintf(stderr, " %02x", b);
    }
    std::fprintf(stderr, "\n");
}

// Byte runs worth splicing in: LEB128 edges, option and enum bytes, length words.
const std::vector<Bytes> tokens = {
    {0x00},
    {0x01},
    {0x02},
    {0x0F},
    {0x10},
    {0x7F},
    {0x80},
    {0xFF},
    {0x80, 0x80, 0x80, 0x80, 0x10},
    {0xFF, 0xFF, 0xFF, 0xFF, 0x0F},
    {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01},
    {0x03, 0x00, 0x00, 0x00},
    {0x02, 0x00, 0x00, 0x00},
    {0xFF, 0xFF, 0xFF, 0xFF},
    {0x00, 0x00, 0x00, 0x01},
    {0xC3, 0x28},
    {0xED, 0xA0, 0x80},
    {0xF4, 0x90, 0x80, 0x80},
};

class Mutator {
  public:
    explicit Mutator(std::uint64_t seed) : random_(seed) {}

    std::size_t below(std::size_t n) { return n == 0 ? 0 : random_() % n; }

    Bytes mutate(Bytes input, const std::vector<Bytes>& corpus) {
        const std::size_t rounds = 1 + below(4);
        for (std::size_t i = 0; i < rounds; ++i) {
            apply(input, corpus);
        }
        if (input.size() > max_input) {
            input.resize(max_input);
        }
        return input;
    }

  private:
    void apply(Bytes& s, const std::vector<Bytes>& corpus) {
        const auto at = static_cast<std::ptrdiff_t>(below(s.size() + 1));
        switch (below(6)) {
        case 0: // flip a bit
            if (!s.empty()) {
                s[below(s.size())] ^= static_cast<std::uint8_t>(1u << below(8));
            }
            break;
        case 1: // replace a byte
            if (!s.empty()) {
                s[below(s.size())] = static_cast<std::uint8_t>(below(256));
            }
            break;
        case 2: { // insert a token
            const Bytes& token = tokens[below(tokens.size())];
            s.insert(s.begin() + at, token.begin(), token.end());
            break;
        }
        case 3: // erase a range
            if (!s.empty()) {
                const std::size_t from = below(s.size());
                const std::size_t count = std::min(1 + below(8), s.size() - from);
                s.erase(s.begin() + static_cast<std::ptrdiff_t>(from),
                        s.begin() + static_cast<std::ptrdiff_t>(from + count));
            }
            break;
        case 4: { // splice in part of another input
            const Bytes& other = corpus[below(corpus.size())];
            if (!other.empty()) {
                const std::size_t from = below(other.size());
                const std::size_t count = std::min(1 + below(64), other.size() - from);
                s.insert(s.begin() + at, other.begin() + static_cast<std::ptrdiff_t>(from),
                         other.begin() + static_cast<std::ptrdiff_t>(from + count));
            }
            break;
        }
        default: // fix the length word to the frame's real size, so bodies get decoded
            if (s.size() >= 4) {
                const auto n = static_cast<std::uint32_t>(s.size() - 4);
                for (int i = 0; i < 4; ++i) {
                    s[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(n >> (8 * i));
                }
            }
            break;
        }
    }

    std::mt19937_64 random_;
};

void run(const Bytes& input) {
    edges.fill(0);
    previous_block = 0;
    current_input = &input;
    LLVMFuzzerTestOneInput(input.data(), input.size());
    current_input = nullptr;
}

} // namespace

// Called by every instrumented block of the code under test.
extern "C" void __sanitizer_cov_trace_pc() {
    const auto block = reinterpret_cast<std::uintptr_t>(__builtin_return_address(0));
    edges[(block ^ (previous_block >> 1)) & (map_size - 1)] = 1;
    previous_block = block;
}

int main(int argc, char** argv) {
    long iterations = 100000;
    double seconds = 10;
    std::uint64_t seed = 20261215;
    std::vector<const char*> files;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--iterations" && i + 1 < argc) {
            iterations = std::strtol(argv[++i], nullptr, 10);
        } else if (arg == "--seconds" && i + 1 < argc) {
            seconds = std::strtod(argv[++i], nullptr);
        } else if (arg == "--seed" && i + 1 < argc) {
            seed = std::strtoull(argv[++i], nullptr, 10);
        } else {
            files.push_back(argv[i]);
        }
    }
    __sanitizer_set_death_callback(print_current_input);

    if (!files.empty()) {
        for (const char* path : files) {
            std::ifstream in(path, std::ios::binary);
            run(Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
        }
        std::printf("ran %zu inputs\n", files.size());
        return 0;
    }

    std::array<std::uint8_t, map_size> seen{};
    std::size_t seen_count = 0;
    auto absorb = [&] {
        bool fresh = false;
        for (std::size_t i = 0; i < map_size; ++i) {
            if (edges[i] != 0 && seen[i] == 0) {
                seen[i] = 1;
                ++seen_count;
                fresh = true;
            }
        }
        return fresh;
    };

    std::vector<Bytes> corpus = zuvo::transport::fuzz::seed_frames();
    for (const Bytes& seed_input : corpus) {
        run(seed_input);
        absorb();
    }

    Mutator mutator(seed);
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::chrono::duration<double>(seconds));
    long done = 0;
    for (; done < iterations; ++done) {
        if (done % 256 == 0 && std::chrono::steady_clock::now() > deadline) {
            break;
        }
        Bytes input = mutator.mutate(corpus[mutator.below(corpus.size())], corpus);
        run(input);
        if (absorb() && corpus.size() < max_corpus) {
            corpus.push_back(std::move(input));
        }
    }
    std::printf("%ld inputs, corpus %zu, %zu block pairs\n", done, corpus.size(), seen_count);
    return 0;
}
