/*
 * Tests check two functions. zuvo::http_status_text always gives the code followed by its reason
 * phrase, or by "<unknown status code>" when the code has none. zuvo::http_reason_phrase gives the
 * phrase alone, or std::nullopt. Two instantiations share one parameterized test. gtest prefixes
 * their names with Registered and Unregistered, so a failing code shows which table it came from.
 */
#include "common/util/http_status.hpp"

#include <gtest/gtest.h>
#include <ostream>

namespace {

struct StatusCase {
    int code;
    const char* text;
};

// Printing only the code keeps the generated parameter text short and readable.
void PrintTo(const StatusCase& c, std::ostream* out) {
    *out << c.code;
}

class HttpStatusText : public testing::TestWithParam<StatusCase> {};

TEST_P(HttpStatusText, NamesTheCodeAndItsPhrase) {
    EXPECT_EQ(zuvo::http_status_text(GetParam().code), GetParam().text);
}

// The phrases are compared exactly, including "Non Authoritative" with no hyphen and 418, so any
// change in the table's wording breaks these cases.
INSTANTIATE_TEST_SUITE_P(
    Registered, HttpStatusText,
    testing::Values(StatusCase{100, "100 Continue"}, StatusCase{103, "103 Early Hints"},
                    StatusCase{200, "200 OK"}, StatusCase{203, "203 Non Authoritative Information"},
                    StatusCase{204, "204 No Content"}, StatusCase{207, "207 Multi-Status"},
                    StatusCase{226, "226 IM Used"}, StatusCase{304, "304 Not Modified"},
                    StatusCase{308, "308 Permanent Redirect"}, StatusCase{404, "404 Not Found"},
                    StatusCase{413, "413 Payload Too Large"}, StatusCase{414, "414 URI Too Long"},
                    StatusCase{418, "418 I'm a teapot"},
                    StatusCase{422, "422 Unprocessable Entity"},
                    StatusCase{429, "429 Too Many Requests"},
                    StatusCase{451, "451 Unavailable For Legal Reasons"},
                    StatusCase{500, "500 Internal Server Error"},
                    StatusCase{503, "503 Service Unavailable"},
                    StatusCase{505, "505 HTTP Version Not Supported"},
                    StatusCase{511, "511 Network Authentication Required"}));

// The unknown codes sit in gaps between known ones (199, 299, 306, 419, 509, 599) or above the
// last class (600, 999). They show that unknown codes keep their number in the text rather than
// being dropped or clamped.
INSTANTIATE_TEST_SUITE_P(Unregistered, HttpStatusText,
                         testing::Values(StatusCase{199, "199 <unknown status code>"},
                                         StatusCase{299, "299 <unknown status code>"},
                                         StatusCase{306, "306 <unknown status code>"},
                                         StatusCase{419, "419 <unknown status code>"},
                                         StatusCase{509, "509 <unknown status code>"},
                                         StatusCase{599, "599 <unknown status code>"},
                                         StatusCase{600, "600 <unknown status code>"},
                                         StatusCase{999, "999 <unknown status code>"}));

TEST(HttpReasonPhrase, IsAbsentForUnregisteredCodes) {
    EXPECT_EQ(zuvo::http_reason_phrase(404), "Not Found");
    EXPECT_EQ(zuvo::http_reason_phrase(599), std::nullopt);
    // Zero lies below every class and still yields nullopt rather than a default phrase.
    EXPECT_EQ(zuvo::http_reason_phrase(0), std::nullopt);
}

} // namespace
