// The dictionary of a target that the g++ build only replays: its corpus files are its inputs,
// and libFuzzer, which mutates it, reads its dictionary file instead.

#include "common/fuzz/fuzz_dictionary.hpp"

zuvo::fuzz::Dictionary zuvo::fuzz::dictionary() {
    return {};
}
