// A small coverage-guided mutation driver for a target's LLVMFuzzerTestOneInput.
//
// The code under test is compiled with -fsanitize-coverage=trace-pc (what g++ offers), and this
// file supplies the callback: every instrumented block marks a bit for the pair (previous
// block, this block). An input that marks a new bit joins the corpus. The run is bounded by
// iterations and seconds so that it fits in the unit tests, or ended by SIGTERM (as a run
// beside another engine is); sanitizers report faults and the failing input is printed.
//
//   <target> [--iterations N] [--seconds S] [--seed N] [FILE-OR-FOLDER...]
//
// With files, each one is run once (to replay a reported input, or a whole committed corpus:
// a folder stands for the files in it) and nothing is mutated. Built without coverage
// instrumentation, the driver does only that.

#include "common/fuzz/fuzz_dictionary.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

using zuvo::fuzz::Dictionary;
using zuvo::fuzz::Input;

constexpr std::size_t map_size = 1 << 16;
constexpr std::size_t max_input = 4096;

// Written by the coverage callback, read between runs; the process is single-threaded.
std::array<std::uint8_t, map_size> edges{};
std::uintptr_t previous_block = 0;
const Input* current_input = nullptr;
// Set by SIGTERM: the mutation run ends as at its deadline, with its figures.
volatile std::sig_atomic_t stop_requested = 0;

[[maybe_unused]] void print_current_input() {
    if (current_input == nullptr) {
        return;
    }
    std::fprintf(stderr, "failing input (%zu bytes):", current_input->size());
    for (std::uint8_t b : *current_input) {
        std::fprintf(stderr, " %02x", b);
    }
    std::fprintf(stderr, "\n");
}

class Mutator {
  public:
    Mutator(std::uint64_t seed, const Dictionary& dictionary)
        : random_(seed), dictionary_(dictionary) {}

    std::size_t below(std::size_t n) { return n == 0 ? 0 : random_() % n; }

    Input mutate(Input input, const std::vector<Input>& corpus) {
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
    static auto offset(std::size_t n) { return static_cast<std::ptrdiff_t>(n); }

    void insert(Input& s, std::size_t at, const Input& piece, std::size_t from, std::size_t count) {
        count = std::min(count, piece.size() - from);
        s.insert(s.begin() + offset(at), piece.begin() + offset(from),
                 piece.begin() + offset(from + count));
    }

    void apply(Input& s, const std::vector<Input>& corpus) {
        const std::size_t at = below(s.size() + 1);
        const std::size_t choices = dictionary_.repair != nullptr ? 8 : 7;
        switch (below(choices)) {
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
        case 2: // insert a token
            if (!dictionary_.tokens.empty()) {
                const Input& token = dictionary_.tokens[below(dictionary_.tokens.size())];
                insert(s, at, token, 0, token.size());
            }
            break;
        case 3: // erase a range
            if (!s.empty()) {
                const std::size_t from = below(s.size());
                const std::size_t count = std::min(1 + below(8), s.size() - from);
                s.erase(s.begin() + offset(from), s.begin() + offset(from + count));
            }
            break;
        case 4: // duplicate a range
            if (!s.empty()) {
                const Input piece = s;
                insert(s, at, piece, below(piece.size()), 1 + below(16));
            }
            break;
        case 5: { // splice in part of another input
            const Input& other = corpus[below(corpus.size())];
            if (!other.empty()) {
                insert(s, at, other, below(other.size()), 1 + below(64));
            }
            break;
        }
        case 6: // insert a digit run
            s.insert(s.begin() + offset(at), 1 + below(25),
                     static_cast<std::uint8_t>('0' + below(10)));
            break;
        default:
            dictionary_.repair(s);
            break;
        }
    }

    std::mt19937_64 random_;
    const Dictionary& dictionary_;
};

// Runs one input with a clean coverage map.
void run(const Input& input) {
    edges.fill(0);
    previous_block = 0;
    current_input = &input;
    LLVMFuzzerTestOneInput(input.data(), input.size());
    current_input = nullptr;
}

Input read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The files named, a folder standing for the files in it (in name order).
std::vector<std::filesystem::path> replay_list(const std::vector<const char*>& arguments) {
    std::vector<std::filesystem::path> paths;
    for (const char* argument : arguments) {
        if (!std::filesystem::is_directory(argument)) {
            paths.emplace_back(argument);
            continue;
        }
        std::vector<std::filesystem::path> inside;
        for (const auto& entry : std::filesystem::directory_iterator(argument)) {
            if (entry.is_regular_file()) {
                inside.push_back(entry.path());
            }
        }
        std::sort(inside.begin(), inside.end());
        paths.insert(paths.end(), inside.begin(), inside.end());
    }
    return paths;
}

} // namespace

// Called by every instrumented block of the code under test.
extern "C" void __sanitizer_cov_trace_pc() {
    const auto block = reinterpret_cast<std::uintptr_t>(__builtin_return_address(0));
    edges[(block ^ (previous_block >> 1)) & (map_size - 1)] = 1;
    previous_block = block;
}

int main(int argc, char** argv) {
    long iterations = 200000;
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
#if defined(__SANITIZE_ADDRESS__)
    __sanitizer_set_death_callback(print_current_input);
#endif

    if (!files.empty()) {
        const auto paths = replay_list(files);
        for (const auto& path : paths) {
            std::fprintf(stderr, "%s\n", path.c_str());
            run(read_file(path));
        }
        std::printf("ran %zu inputs\n", paths.size());
        return paths.empty() ? 1 : 0;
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

    const Dictionary dictionary = zuvo::fuzz::dictionary();
    std::vector<Input> corpus = dictionary.seeds;
    if (corpus.empty()) {
        corpus.emplace_back();
    }
    for (const Input& input : corpus) {
        run(input);
        absorb();
    }

    Mutator mutator(seed, dictionary);
    std::signal(SIGTERM, [](int) { stop_requested = 1; });
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::chrono::duration<double>(seconds));
    const auto start = std::chrono::steady_clock::now();
    long done = 0;
    for (; done < iterations; ++done) {
        if (done % 256 == 0 &&
            (stop_requested != 0 || std::chrono::steady_clock::now() > deadline)) {
            break;
        }
        Input input = mutator.mutate(corpus[mutator.below(corpus.size())], corpus);
        run(input);
        if (absorb() && corpus.size() < dictionary.max_corpus) {
            corpus.push_back(std::move(input));
        }
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::printf("%ld inputs in %.2f s, corpus %zu, %zu block pairs\n", done, took.count(),
                corpus.size(), seen_count);
    return 0;
}
