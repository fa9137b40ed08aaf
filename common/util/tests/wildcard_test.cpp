/*
 * Runs a table of pattern and text pairs through wildcard_match and compares each result with the
 * expected one. The table covers empty inputs, stars, question marks, backtracking and literal
 * stars in the text.
 */
#include "common/util/wildcard.hpp"

#include <gtest/gtest.h>

namespace {

struct WildcardCase {
    const char* pattern;
    const char* text;
    bool matches;
};

class Wildcard : public testing::TestWithParam<WildcardCase> {};

TEST_P(Wildcard, MatchesStarsAndSingleCharacters) {
    EXPECT_EQ(zuvo::wildcard_match(GetParam().pattern, GetParam().text), GetParam().matches)
        << GetParam().pattern << " ~ " << GetParam().text;
}

// "*a*a*a*a" fails on "banana" because it needs four a's with the text ending on one, and there
// are three. "$TEMP" is matched literally. "?" also matches a star character in the text, while a
// literal mismatch before any star, as with "a*" against "b*", still fails.
INSTANTIATE_TEST_SUITE_P(
    Patterns, Wildcard,
    testing::Values(WildcardCase{"main", "main", true}, WildcardCase{"main", "main2", false},
                    WildcardCase{"main", "mai", false}, WildcardCase{"main", "", false},
                    WildcardCase{"", "", true}, WildcardCase{"*", "", true},
                    WildcardCase{"*", "anything", true}, WildcardCase{"m*n", "main", true},
                    WildcardCase{"m*n", "mainx", false}, WildcardCase{"*a*a*", "banana", true},
                    WildcardCase{"*a*a*a*a", "banana", false}, WildcardCase{"m?in", "main", true},
                    WildcardCase{"m?in", "min", false}, WildcardCase{"**", "x", true},
                    WildcardCase{"https://*", "https://example.test/a?b#c", true},
                    WildcardCase{"https://*", "ftp://example.test", false},
                    WildcardCase{"$TEMP/*", "$TEMP/", true},
                    WildcardCase{"$TEMP/*", "$TEMPER/x", false},
                    // A star in the text is one character for a star of the pattern.
                    WildcardCase{"/*", "/*exists", true}, WildcardCase{"*", "*", true},
                    WildcardCase{"a*c", "a*bc", true}, WildcardCase{"a?", "a*", true},
                    WildcardCase{"a*", "b*", false}));

} // namespace
