// A small coverage-guided mutation driver for LLVMFuzzerTestOneInput.
//
// The code under test is compiled with -fsanitize-coverage=trace-pc (what g++ offers), and this
// file supplies the callback: every instrumented block marks a bit for the pair (previous
// block, this block). An input that marks a new bit joins the corpus. The run is bounded by
// iterations and seconds so that it fits in the unit tests; sanitizers report faults.
//
//   json_reader_fuzz [--iterations N] [--seconds S] [--seed N] [FILE...]
//
// With files, each one is run once (to replay a reported input) and nothing is mutated.

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <sanitizer/common_interface_defs.h>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

constexpr std::size_t map_size = 1 << 16;
constexpr std::size_t max_input = 4096;
constexpr std::size_t max_corpus = 4096;

// Written by the coverage callback, read between runs; the process is single-threaded.
std::array<std::uint8_t, map_size> edges{};
std::uintptr_t previous_block = 0;
const std::string* current_input = nullptr;

void print_current_input() {
    if (current_input == nullptr) {
        return;
    }
    std::fprintf(stderr, "fuzz input (%zu bytes, hex):", current_input->size());
    for (unsigned char c : *current_input) {
        std::fprintf(stderr, " %02x", c);
    }
    std::fprintf(stderr, "\n");
}

const std::vector<std::string> seeds = {
    "",
    "null",
    "[true,false,null]",
    R"({"a":1,"b":[1.5,-2,3e10,-0],"c":{"d":"\u00e9\ud83d\ude00\n"}})",
    R"({"providers":[{"name":"a","ping_url":"p","download_urls":[{"bytes":0,"url":"d"}],)"
    R"("upload_url":null}],"ping_count":3,"ping_timeout_ms":5000,"download_timeout_ms":8000,)"
    R"("upload_timeout_ms":8000,"min_test_duration_secs":5,"progress_interval_ms":100})",
    R"([[["a","p",[[0,"d"]],"u"]],3,5000,8000,8000,5,100])",
    R"({"version":"1","bundleHash":"ab","assetsUrl":"u","assets":[{"path":"a","hash":"b"}],)"
    R"("releaseNotes":null,"createdAt":"t","x":[[[{}]]]})",
    R"({"crash_reporting":false,"other":{"x":[1,2,{"y":"z"}]}})",
    R"({"endpoint":"[::1]:51820","addresses":["10.0.0.2/32"],"mtu":1420,"keepalive":25})",
    R"({"ads":true,"trackers":false,"malware":true})",
    "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]",
    "18446744073709551616 -9223372036854775809 1e308 1e-400 0.1e1",
    "\"\\uD800\\uDC00\\u0041\\b\\f\\r\\t\\/\\\\\\\"\"",
};

// Fragments worth splicing in: structure, escapes and number edges.
const std::vector<std::string> tokens = {
    "{",
    "}",
    "[",
    "]",
    ",",
    ":",
    "\"",
    "\\",
    "\\u",
    "\\uD800",
    "\\uDC00",
    "null",
    "true",
    "false",
    "-",
    "0",
    "1e",
    "1e999",
    "-0",
    ".5",
    "18446744073709551616",
    "4294967296",
    " ",
    "\n",
    "\t",
    "\xEF\xBB\xBF",
    "\xFF",
    "\x01",
    "\"providers\"",
    "\"ping_count\"",
    "\"upload_url\"",
    "\"assets\"",
    "\"crash_reporting\"",
    "\"mtu\"",
    "\"endpoint\"",
    std::string(130, '['),
    std::string(130, ']'),
};

class Mutator {
  public:
    explicit Mutator(std::uint64_t seed) : random_(seed) {}

    std::string mutate(std::string input, const std::vector<std::string>& corpus) {
        const int rounds = 1 + static_cast<int>(below(4));
        for (int i = 0; i < rounds; ++i) {
            apply(input, corpus);
        }
        if (input.size() > max_input) {
            input.resize(max_input);
        }
        return input;
    }

    std::size_t below(std::size_t n) { return n == 0 ? 0 : random_() % n; }

  private:
    void apply(std::string& s, const std::vector<std::string>& corpus) {
        const std::size_t at = below(s.size() + 1);
        switch (below(7)) {
        case 0: // flip a bit
            if (!s.empty()) {
                s[below(s.size())] ^= static_cast<char>(1 << below(8));
            }
            break;
        case 1: // replace a byte
            if (!s.empty()) {
                s[below(s.size())] = static_cast<char>(below(256));
            }
            break;
        case 2: // insert a token
            s.insert(at, tokens[below(tokens.size())]);
            break;
        case 3: // erase a range
            if (!s.empty()) {
                s.erase(below(s.size()), 1 + below(8));
            }
            break;
        case 4: { // duplicate a range
            if (!s.empty()) {
                const std::size_t from = below(s.size());
                const std::string piece = s.substr(from, 1 + below(16));
                s.insert(at, piece);
            }
            break;
        }
        case 5: { // splice in part of another input
            const std::string& other = corpus[below(corpus.size())];
            if (!other.empty()) {
                const std::size_t from = below(other.size());
                s.insert(at, other.substr(from, 1 + below(64)));
            }
            break;
        }
        default: // insert a digit run
            s.insert(at, std::string(1 + below(25), static_cast<char>('0' + below(10))));
            break;
        }
    }

    std::mt19937_64 random_;
};

// Runs one input with a clean coverage map.
void run(const std::string& input) {
    edges.fill(0);
    previous_block = 0;
    current_input = &input;
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
    current_input = nullptr;
}

std::string read_file(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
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
    __sanitizer_set_death_callback(print_current_input);

    if (!files.empty()) {
        for (const char* path : files) {
            run(read_file(path));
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

    std::vector<std::string> corpus;
    for (const std::string& s : seeds) {
        run(s);
        absorb();
        corpus.push_back(s);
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
        std::string input = mutator.mutate(corpus[mutator.below(corpus.size())], corpus);
        run(input);
        if (absorb() && corpus.size() < max_corpus) {
            corpus.push_back(std::move(input));
        }
    }
    std::printf("%ld inputs, corpus %zu, %zu block pairs\n", done, corpus.size(), seen_count);
    return 0;
}
