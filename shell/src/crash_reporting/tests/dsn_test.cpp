#include "shell/src/crash_reporting/dsn.hpp"

#include <gtest/gtest.h>

namespace zuvo::crash_reporting {
namespace {

struct Valid {
    const char* text;
    Dsn dsn;
    const char* envelope_url;
    friend void PrintTo(const Valid& c, std::ostream* out) { *out << c.text; }
};

class ValidDsn : public ::testing::TestWithParam<Valid> {};

TEST_P(ValidDsn, GivesItsPartsAndTheEnvelopeAddress) {
    auto dsn = parse_dsn(GetParam().text);
    ASSERT_TRUE(dsn) << dsn.error();
    EXPECT_EQ(*dsn, GetParam().dsn);
    EXPECT_EQ(dsn->envelope_url(), GetParam().envelope_url);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, ValidDsn,
    ::testing::Values(Valid{"https://abc123@o1.ingest.example.com/42",
                            {"https", "abc123", "o1.ingest.example.com", 443, "", "42"},
                            "https://o1.ingest.example.com:443/api/42/envelope/"},
                      Valid{"http://key@127.0.0.1:9000/7",
                            {"http", "key", "127.0.0.1", 9000, "", "7"},
                            "http://127.0.0.1:9000/api/7/envelope/"},
                      Valid{"https://key@reports.example.com/base/path/5",
                            {"https", "key", "reports.example.com", 443, "/base/path", "5"},
                            "https://reports.example.com:443/base/path/api/5/envelope/"},
                      // The secret part of older addresses is dropped, never sent.
                      Valid{"https://public:secret@example.com/1",
                            {"https", "public", "example.com", 443, "", "1"},
                            "https://example.com:443/api/1/envelope/"},
                      Valid{"http://key@[::1]:8080/3",
                            {"http", "key", "[::1]", 8080, "", "3"},
                            "http://[::1]:8080/api/3/envelope/"},
                      // The key goes to the service as written, escapes and all.
                      Valid{"https://k%40y%0A@example.com/1",
                            {"https", "k%40y%0A", "example.com", 443, "", "1"},
                            "https://example.com:443/api/1/envelope/"}));

struct Invalid {
    const char* name;
    const char* text;
    friend void PrintTo(const Invalid& c, std::ostream* out) { *out << c.name; }
};

class InvalidDsn : public ::testing::TestWithParam<Invalid> {};

TEST_P(InvalidDsn, IsRefusedWithoutQuotingTheAddress) {
    auto dsn = parse_dsn(GetParam().text);
    ASSERT_FALSE(dsn);
    EXPECT_EQ(dsn.error().find("k3y"), std::string::npos) << dsn.error();
}

INSTANTIATE_TEST_SUITE_P(
    Forms, InvalidDsn,
    ::testing::Values(Invalid{"Empty", ""}, Invalid{"NotAnAddress", "k3y at example"},
                      Invalid{"OtherScheme", "ftp://k3y@example.com/1"},
                      Invalid{"NoKey", "https://example.com/1"},
                      Invalid{"EmptyKey", "https://@example.com/1"},
                      Invalid{"NoProject", "https://k3y@example.com"},
                      Invalid{"EmptyProject", "https://k3y@example.com/"},
                      Invalid{"NoHost", "https://k3y@/1"},
                      Invalid{"PortZero", "https://k3y@example.com:0/1"},
                      Invalid{"PortTooLarge", "https://k3y@example.com:70000/1"},
                      Invalid{"Query", "https://k3y@example.com/1?x=1"},
                      Invalid{"Fragment", "https://k3y@example.com/1#x"},
                      // Text right after the host or port would become part of the port
                      // of the envelope address.
                      Invalid{"TextAfterTheHost", "https://k3y@[::1]8080/1"},
                      Invalid{"TextAfterThePort", "https://k3y@example.com:80x/1"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace zuvo::crash_reporting
