/*
 * Checks parse_socket_literal against a table of texts. Each IPv4 "a.b.c.d:port" text or bracketed
 * IPv6 "[address]:port" text must give the matching endpoint, and every other text must give none.
 * The rejected cases cover unbracketed IPv6, names, short, zero-padded or out-of-range IPv4, extra
 * ports, named zones, missing colons or brackets, a leading space, ports above 65535 and embedded
 * NUL bytes.
 */
#include "zuvo-speedtest/src/lib/socket_literal.hpp"

#include <gtest/gtest.h>

namespace zuvo::speedtest {
namespace {

namespace ip = boost::asio::ip;

struct LiteralCase {
    std::string text;
    std::optional<ip::tcp::endpoint> endpoint;
};

ip::tcp::endpoint v4(const char* address, std::uint16_t port) {
    return {ip::make_address_v4(address), port};
}

ip::tcp::endpoint v6(const char* address, std::uint16_t port, std::uint32_t zone = 0) {
    auto parsed = ip::make_address_v6(address);
    // A numeric zone after '%' is held as the scope id. 0 stands for no zone.
    parsed.scope_id(zone);
    return {parsed, port};
}

class SocketLiteral : public ::testing::TestWithParam<LiteralCase> {};

TEST_P(SocketLiteral, ReadsOnlySocketAddressLiterals) {
    const auto parsed = parse_socket_literal(GetParam().text);
    if (!GetParam().endpoint) {
        // On an unexpected value, the failure message prints the address that was read.
        EXPECT_FALSE(parsed.has_value()) << parsed->address().to_string();
        return;
    }
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(*parsed, *GetParam().endpoint);
    // The zone is checked on its own as well: "[fe80::1%3]:22" must carry scope id 3.
    if (parsed->address().is_v6()) {
        EXPECT_EQ(parsed->address().to_v6().scope_id(),
                  GetParam().endpoint->address().to_v6().scope_id());
    }
}

// The two NUL cases pass explicit lengths, 14 and 13, because a plain literal would end the string
// at the NUL.
INSTANTIATE_TEST_SUITE_P(
    Texts, SocketLiteral,
    ::testing::Values(
        LiteralCase{"127.0.0.1:22", v4("127.0.0.1", 22)},
        LiteralCase{"0.0.0.0:0", v4("0.0.0.0", 0)}, LiteralCase{"[::1]:443", v6("::1", 443)},
        LiteralCase{"[fe80::1%3]:22", v6("fe80::1", 22, 3)},
        LiteralCase{"[::ffff:10.0.0.1]:80", v6("::ffff:10.0.0.1", 80)},
        // Not literals: they go to the resolver.
        LiteralCase{"::1:22", std::nullopt}, LiteralCase{"localhost:22", std::nullopt},
        LiteralCase{":22", std::nullopt}, LiteralCase{"1.2.3:22", std::nullopt},
        LiteralCase{"01.2.3.4:22", std::nullopt}, LiteralCase{"256.0.0.1:22", std::nullopt},
        LiteralCase{"1.2.3.4:80:22", std::nullopt}, LiteralCase{"[::1]:80:22", std::nullopt},
        LiteralCase{"[fe80::1%eth0]:22", std::nullopt}, LiteralCase{"[::1]22", std::nullopt},
        LiteralCase{"[::1:22", std::nullopt}, LiteralCase{" 127.0.0.1:22", std::nullopt},
        LiteralCase{"127.0.0.1:65536", std::nullopt},
        LiteralCase{std::string("127.0.0.1\0x:22", 14), std::nullopt},
        LiteralCase{std::string("127.0.0.1:22\0", 13), std::nullopt}));

} // namespace
} // namespace zuvo::speedtest
