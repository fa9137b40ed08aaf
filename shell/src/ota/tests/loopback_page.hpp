#pragma once

// For the tests of the ota scheme in the real web view: a loopback server's file, as a page
// outside the shell's origins loads it.
#include "tools/http-server/server.hpp"

#include <string>
#include <utility>

namespace zuvo::ota::testing {

// Answers with `body` as `type`, readable from any origin.
inline zuvo::test_http::Handler serve(std::string type, std::string body) {
    return zuvo::test_http::reply(
        {.status = 200,
         .headers = {{"Content-Type", std::move(type)}, {"Access-Control-Allow-Origin", "*"}},
         .body = std::move(body)});
}

} // namespace zuvo::ota::testing
