// The server tree and tunnel parameters the fake account service hands out.
#pragma once

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <string>
#include <vector>

namespace zuvo::fake_account {

// Countries with cities with servers; every server's `ip` is a loopback address.
boost::json::array sample_locations();

// The `ip` of every server of `sample_locations`, in tree order.
std::vector<std::string> sample_server_addresses();

// A chain of `depth` nested countries, for answers that test deep nesting.
boost::json::array nested_locations(int depth);

// The WireGuard part of an information answer for the device of `public_key`.
boost::json::object wireguard_parameters(const std::string& public_key);

} // namespace zuvo::fake_account
