/*
 * Checks status_display against a table of codes, each case pairing a number with the exact text
 * expected: the code and its reason phrase, or the code and "<unknown status code>" for an
 * unassigned 2xx code, a two-digit code and one above 599.
 */
#include "common/http/status.hpp"

#include <gtest/gtest.h>

namespace zuvo::http {
namespace {

struct StatusCase {
    unsigned code;
    const char* text;
};

class StatusDisplay : public testing::TestWithParam<StatusCase> {};

TEST_P(StatusDisplay, ReadsAsCodeAndReasonPhrase) {
    EXPECT_EQ(status_display(GetParam().code), GetParam().text);
}

// ReadsAsCodeAndReasonPhrase runs once for every StatusCase listed here, so a new code needs only
// a new row.
INSTANTIATE_TEST_SUITE_P(Codes, StatusDisplay,
                         testing::Values(StatusCase{200, "200 OK"},
                                         StatusCase{204, "204 No Content"},
                                         StatusCase{404, "404 Not Found"},
                                         StatusCase{413, "413 Content Too Large"},
                                         StatusCase{503, "503 Service Unavailable"},
                                         StatusCase{299, "299 <unknown status code>"},
                                         StatusCase{600, "600 <unknown status code>"},
                                         StatusCase{99, "99 <unknown status code>"}));

} // namespace
} // namespace zuvo::http
