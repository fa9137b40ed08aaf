// One fuzz input through every reader path, with the invariants that tie them together.
// The entry point has libFuzzer's signature, so the same file serves a libFuzzer build.

#include "common/fuzz/fuzz_dictionary.hpp"
#include "common/json/reader.hpp"
#include "common/json/tests/test_records.hpp"
#include "common/json/writer.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {
using namespace zuvo::json;
using namespace zuvo::json::samples;

// Aborting turns a broken invariant into a crash, which the fuzzing engine reports together with
// the input.
[[noreturn]] void broken(const char* invariant) {
    std::fprintf(stderr, "invariant broken: %s\n", invariant);
    std::abort();
}

void check(bool holds, const char* invariant) {
    if (!holds) {
        broken(invariant);
    }
}

// A fault read from text must have a message and a line of at least 1. The column counts bytes, so
// it can never exceed the input length.
void check_error(const Error& e, std::string_view input) {
    check(!e.message.empty(), "a fault has a message");
    check(e.line >= 1, "a fault read from text has a position");
    check(e.column <= input.size(), "the position lies inside the input");
}

// Equal, with doubles allowed the reader's rounding of the writer's shortest digits.
bool same(const Value& a, const Value& b) {
    // The left side decides the case. When a holds a double, b must hold one too, within 1e-15 of
    // a's magnitude, so 1.0 against 1.0000000000000002 passes. Arrays and objects compare item by
    // item in order, which relies on read_any storing object keys sorted and unique.
    if (const double* x = a.if_double()) {
        const double* y = b.if_double();
        return y != nullptr && (*x == *y || std::fabs(*x - *y) <= std::fabs(*x) * 1e-15);
    }
    if (const Array* x = a.if_array()) {
        const Array* y = b.if_array();
        if (y == nullptr || x->size() != y->size()) {
            return false;
        }
        for (std::size_t i = 0; i < x->size(); ++i) {
            if (!same((*x)[i], (*y)[i])) {
                return false;
            }
        }
        return true;
    }
    if (const Object* x = a.if_object()) {
        const Object* y = b.if_object();
        if (y == nullptr || x->size() != y->size()) {
            return false;
        }
        for (std::size_t i = 0; i < x->size(); ++i) {
            if ((*x)[i].key != (*y)[i].key || !same((*x)[i].value, (*y)[i].value)) {
                return false;
            }
        }
        return true;
    }
    return a == b;
}

// Reads T from the text twice, with skipped depth counted and unlimited, and also from the tree
// when the text parsed. Text faults must be positioned. A counted success must equal the unlimited
// result. A tree read must match the text read, and when it fails it must carry no position.
template <class T> void read_both_ways(std::string_view input, const Result<Value>& tree) {
    auto counted = read<T>(input, ReadOptions{SkipDepth::counted});
    auto unlimited = read<T>(input);
    if (!counted) {
        check_error(counted.error(), input);
    }
    if (!unlimited) {
        check_error(unlimited.error(), input);
    }
    // Counting skipped depth can only refuse more.
    check(!counted || (unlimited && *unlimited == *counted), "counted depth is the stricter");
    // What reads from text reads the same from the tree of that text.
    if (unlimited && tree) {
        auto from_tree = read_value<T>(*tree);
        check(from_tree && *from_tree == *unlimited, "text and tree readers agree");
    }
    if (tree) {
        if (auto from_tree = read_value<T>(*tree); !from_tree) {
            check(!from_tree.error().has_position(), "tree faults carry no position");
        }
    }
}

// Starting inputs: empty text, literals, nested values, record-shaped objects and arrays, deep
// nesting, numbers at the integer and double limits, and string escapes including a surrogate
// pair.
const std::vector<std::string> seed_texts = {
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
const std::vector<std::string> token_texts = {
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

} // namespace

// Hands the fuzzing engine every seed text as an initial input and every token as a fragment to
// splice in, each turned into bytes by bytes_of.
zuvo::fuzz::Dictionary zuvo::fuzz::dictionary() {
    Dictionary result;
    for (const auto& text : seed_texts) {
        result.seeds.push_back(bytes_of(text));
    }
    for (const auto& text : token_texts) {
        result.tokens.push_back(bytes_of(text));
    }
    return result;
}

// A failed parse must still be a well-formed, positioned fault. A parsed tree is written compact
// and pretty and read back, and a fresh Parser must skip the same input whole. Every record type
// is then read from the text and from the tree. The return is always 0, libFuzzer's value for a
// finished input.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    auto tree = parse_value(input);
    if (!tree) {
        check_error(tree.error(), input);
    } else {
        // Written text reads back to the same value, in both layouts.
        const std::string compact = to_json(*tree);
        auto again = parse_value(compact);
        check(again && same(*again, *tree), "compact text reads back");
        // The pretty form is compared with the re-read compact tree, so the two written layouts
        // must agree with each other after rounding.
        auto pretty = parse_value(to_json_pretty(*tree));
        check(pretty && same(*pretty, *again), "pretty text reads back");
        // Dropping a value is more lenient than reading it.
        Parser skipper(input);
        check(skipper.skip_value() && skipper.end(), "what parses can be skipped");
    }

    // Record readers see every input, including ones that failed to parse, so they meet arbitrary
    // text.
    read_both_ways<SpeedConfig>(input, tree);
    read_both_ways<Manifest>(input, tree);
    read_both_ways<Settings>(input, tree);
    read_both_ways<Tunnel>(input, tree);
    read_both_ways<Filters>(input, tree);
    return 0;
}
