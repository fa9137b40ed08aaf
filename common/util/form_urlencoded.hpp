#pragma once

#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace zuvo {

using FormPair = std::pair<std::string_view, std::string_view>;

// The application/x-www-form-urlencoded serializer of the WHATWG URL standard: each
// name and value byte-serialized, joined by "=", pairs separated by "&".
std::string form_urlencoded(std::span<const FormPair> pairs);

// The standard's byte serializer for one UTF-8 text: ASCII letters and digits and
// "*", "-", ".", "_" stay, a space becomes "+", every other byte becomes "%XX" with
// upper-case hexadecimal digits.
void append_form_urlencoded(std::string& out, std::string_view text);

} // namespace zuvo
