// The JSON answers of the fetch commands.
#pragma once

#include "common/http/response.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace appshell {

// `{status, statusText, url, headers: [name, value][], body}` of the one-shot fetch.
std::string fetch_answer(const zuvo::http::Response& response, std::string_view body);

// `{rid, status, statusText, url, headers}` of fetch_send.
std::string head_answer(std::uint64_t rid, const zuvo::http::Response& response);

// One body piece as a JSON array of its byte values; `[]` ends the body.
std::string chunk_answer(std::span<const std::byte> chunk);

// The bytes as text, with every ill-formed UTF-8 sequence replaced by U+FFFD, as a page's
// text decoder reads a body.
std::string utf8_lossy(std::string_view bytes);

} // namespace appshell
