/*
 * Tests check that zuvo::os_error_text writes the system's message followed by "(os error N)". It
 * must do so whether the error comes as a bare errno, a std::error_code of system or generic
 * category, or a boost::system::error_code. Errors of other categories, such as asio's end-of-file
 * or a future error, must appear as their plain message. The expected texts and numbers are
 * Linux's errno messages and values.
 */
#include "common/util/os_error.hpp"

#include <boost/asio/error.hpp>
#include <cerrno>
#include <future>
#include <gtest/gtest.h>
#include <ostream>
#include <system_error>

namespace {

struct OsErrorCase {
    int code;
    const char* text;
};

// Printing the code alone names each instance by its errno value.
void PrintTo(const OsErrorCase& c, std::ostream* out) {
    *out << c.code;
}

class OsErrorText : public testing::TestWithParam<OsErrorCase> {};

// The same errno must read the same in each of the three forms, so a change to one overload shows
// up as a mismatch here.
TEST_P(OsErrorText, AppendsTheCodeToTheSystemMessage) {
    const auto& c = GetParam();
    EXPECT_EQ(zuvo::os_error_text(c.code), c.text);
    EXPECT_EQ(zuvo::os_error_text(std::error_code(c.code, std::system_category())), c.text);
    EXPECT_EQ(zuvo::os_error_text(std::error_code(c.code, std::generic_category())), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, OsErrorText,
    testing::Values(OsErrorCase{ENOENT, "No such file or directory (os error 2)"},
                    OsErrorCase{EACCES, "Permission denied (os error 13)"},
                    OsErrorCase{ECONNREFUSED, "Connection refused (os error 111)"},
                    OsErrorCase{EPIPE, "Broken pipe (os error 32)"}));

TEST(OsErrorText, AsioErrorsReadLikeTheSystems) {
    // asio's connection_refused carries the system's errno, so it gets the same "(os error 111)"
    // text as the bare ECONNREFUSED case.
    const boost::system::error_code refused = boost::asio::error::connection_refused;
    EXPECT_EQ(zuvo::os_error_text(refused), "Connection refused (os error 111)");
    // End of file is asio's own error, not an OS code, so the text has no "(os error ...)" suffix.
    const boost::system::error_code eof = boost::asio::error::eof;
    EXPECT_EQ(zuvo::os_error_text(eof), "End of file");
}

TEST(OsErrorText, ErrorOfAnotherCategoryIsNotCalledAnOsError) {
    const auto error = std::make_error_code(std::future_errc::broken_promise);
    // The text must equal message() unchanged, with no suffix added for a category that is not the
    // OS's.
    EXPECT_EQ(zuvo::os_error_text(error), error.message());
}

} // namespace
