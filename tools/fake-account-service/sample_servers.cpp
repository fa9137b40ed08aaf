/*
 * Builds a fixed server tree and WireGuard parameters as JSON from a static country table.
 * sample_locations and sample_server_addresses both count servers with one index across the whole
 * table, in country, city, server order. So the Nth address listed is the ip of the Nth server in
 * the tree. Keys are SHA-256 hashes of fixed seed texts, so repeated calls give the same values.
 */
#include "tools/fake-account-service/sample_servers.hpp"

#include "common/util/base64.hpp"
#include "common/util/sha256.hpp"

#include <array>
#include <fmt/format.h>

namespace zuvo::fake_account {

namespace json = boost::json;

namespace {

// The first free_servers servers of the city are marked free and the rest are not.
struct City {
    const char* code;
    const char* name;
    int servers;
    int free_servers;
};

struct Country {
    const char* code;
    const char* name;
    std::vector<City> cities;
};

// Built once, on first use. The table totals 13 servers, 6 of them free, so server indexes run
// from 0 to 12.
const std::vector<Country>& countries() {
    static const std::vector<Country> table = {
        {"de", "DE", {{"fra", "Frankfurt", 3, 2}, {"ber", "Berlin", 2, 1}}},
        {"nl", "NL", {{"ams", "Amsterdam", 3, 1}}},
        {"uk", "UK", {{"lon", "London", 2, 1}, {"man", "Manchester", 1, 0}}},
        {"tr", "TR", {{"ist", "Istanbul", 2, 1}}},
    };
    return table;
}

// 32 bytes derived from `seed`, in base64: the form of every WireGuard key.
std::string derived_key(std::string_view seed) {
    Sha256 hash;
    hash.update(seed);
    return base64_encode(hash.finish());
}

std::string server_key(int index) {
    return derived_key(fmt::format("server {}", index));
}

std::string address_of(int index) {
    return fmt::format("127.0.1.{}", index + 1);
}

// Each node starts with an empty children array, which callers fill in place.
json::object node(std::string_view type, std::string id, std::string_view name, bool free) {
    return {{"type", type},
            {"id", std::move(id)},
            {"name", name},
            {"free", free},
            {"children", json::array{}}};
}

} // namespace

json::array sample_locations() {
    json::array tree;
    int index = 0;
    for (const auto& country : countries()) {
        auto country_node = node("country", country.code, country.name, true);
        // This is a reference into country_node, so cities pushed here land in the node before it
        // is moved into the tree.
        auto& cities = country_node["children"].as_array();
        for (const auto& city : country.cities) {
            const auto city_id = fmt::format("{}-{}", country.code, city.code);
            auto city_node = node("city", city_id, city.name, city.free_servers > 0);
            auto& servers = city_node["children"].as_array();
            // n numbers servers from 1 within a city, while index keeps counting across cities.
            // For example, Berlin (2 servers, 1 free) at indexes 3 and 4 yields de-ber-01 free and
            // de-ber-02 not free.
            for (int n = 1; n <= city.servers; ++n, ++index) {
                const auto server_id = fmt::format("{}-{:02}", city_id, n);
                auto server = node("server", server_id, server_id, n <= city.free_servers);
                server["ip"] = address_of(index);
                server["ipv6"] = nullptr;
                server["key"] = server_key(index);
                server["speed"] = 1000;
                // Index 4 (de-ber-02) gets load 28 and score 72; score is always 100 minus load.
                server["load"] = (index * 7) % 100;
                server["score"] = 100 - (index * 7) % 100;
                servers.push_back(std::move(server));
            }
            cities.push_back(std::move(city_node));
        }
        tree.push_back(std::move(country_node));
    }
    return tree;
}

std::vector<std::string> sample_server_addresses() {
    std::vector<std::string> addresses;
    int index = 0;
    for (const auto& country : countries()) {
        for (const auto& city : country.cities) {
            for (int n = 0; n < city.servers; ++n) {
                addresses.push_back(address_of(index++));
            }
        }
    }
    return addresses;
}

json::array nested_locations(int depth) {
    json::array children;
    // Builds from the innermost level outward. With depth 2, the first pass makes n2 with no
    // children, the second makes n1 holding n2, and the result is [n1]. A depth of 0 or less
    // returns an empty array.
    for (int level = depth; level > 0; --level) {
        auto inner = node("country", fmt::format("n{}", level), "DE", true);
        inner["children"] = std::move(children);
        children = json::array{std::move(inner)};
    }
    return children;
}

// Only the preshared key depends on the device; the port and addresses are the same for every
// device.
json::object wireguard_parameters(const std::string& public_key) {
    // The preshared key follows the device's key, so that a device keeps its parameters.
    return {{"port", 51820},
            {"presharedKey", derived_key("preshared " + public_key)},
            {"addresses", json::array{"10.64.12.34/32", "fd00:64::12:34/128"}},
            {"peerAddresses", json::array{"10.64.0.1", "fd00:64::1"}}};
}

} // namespace zuvo::fake_account
