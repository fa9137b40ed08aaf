/*
 * Checks plain_path, which normalises an absolute path as text only. Repeated or trailing slashes
 * and "." are dropped, and ".." takes back the name before it and stops at the root. Names that
 * only begin with dots stay as they are. Relative or empty input, and input holding a NUL, are
 * refused with the path in the message.
 */
#include "appshell/plugins/fs/plain_path.hpp"

#include <gtest/gtest.h>
#include <string>

namespace appshell {
namespace {

using namespace std::string_literals;

struct NormalCase {
    std::string path;
    std::string normal; // or the error text
};

class PlainPathOf : public ::testing::TestWithParam<NormalCase> {};

TEST_P(PlainPathOf, TakesDotsAndEmptyNamesOutWithoutLookingAtTheDisk) {
    auto normal = plain_path(GetParam().path);
    // Success and error are both turned into one string, so each row needs only one expected text.
    EXPECT_EQ(normal ? normal->string() : "error: " + normal.error(), GetParam().normal);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PlainPathOf,
    ::testing::Values(NormalCase{"/tmp/x.txt", "/tmp/x.txt"}, NormalCase{"/", "/"},
                      NormalCase{"//tmp///x//", "/tmp/x"}, NormalCase{"/tmp/./x/.", "/tmp/x"},
                      NormalCase{"/tmp/a/../x", "/tmp/x"},
                      // No name before it to take back: it is not looked at either.
                      NormalCase{"/tmp/missing/../link/dir", "/tmp/link/dir"},
                      NormalCase{"/tmp/../..", "/"}, NormalCase{"/..", "/"},
                      NormalCase{"/tmp/...", "/tmp/..."}, NormalCase{"/tmp/..x/.y", "/tmp/..x/.y"},
                      NormalCase{"tmp/x", "error: path must be absolute: tmp/x"},
                      NormalCase{"", "error: path must be absolute: "},
                      NormalCase{"./tmp", "error: path must be absolute: ./tmp"},
                      NormalCase{
                          "/tmp/a\0/../../etc"s,
                          "error: path must not contain a NUL character: /tmp/a\0/../../etc"s}));

} // namespace
} // namespace appshell
