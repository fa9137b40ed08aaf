#include "appshell/plugins/http/fetch_answer.hpp"

#include "common/http/status.hpp"
#include "common/json/writer.hpp"

#include <algorithm>
#include <fmt/format.h>
#include <iterator>

namespace appshell {
namespace {

namespace json = zuvo::json;

// The reason phrase of the standard table; none for a code it lacks.
std::string status_text(unsigned status) {
    std::string display = zuvo::http::status_display(status);
    std::string_view phrase(display);
    phrase.remove_prefix(std::min(phrase.size(), phrase.find(' ') + 1));
    return phrase.starts_with('<') ? std::string() : std::string(phrase);
}

json::Array header_pairs(const zuvo::http::Headers& headers) {
    json::Array pairs;
    pairs.reserve(headers.size());
    for (const auto& header : headers) {
        pairs.push_back(json::Array{utf8_lossy(header.name), utf8_lossy(header.value)});
    }
    return pairs;
}

json::Object head_members(const zuvo::http::Response& response) {
    json::Object members;
    members.push_back({"status", response.status()});
    members.push_back({"statusText", status_text(response.status())});
    members.push_back({"url", utf8_lossy(response.url())});
    members.push_back({"headers", header_pairs(response.headers())});
    return members;
}

// The length of the well-formed sequence at the start of `bytes`, or 0.
std::size_t sequence_length(std::string_view bytes) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    auto continuation = [&](std::size_t i) { return i < bytes.size() && (byte(i) & 0xC0) == 0x80; };
    unsigned char lead = byte(0);
    if (lead < 0x80) {
        return 1;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        return continuation(1) ? 2 : 0;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        if (bytes.size() < 3 || !continuation(1) || !continuation(2)) {
            return 0;
        }
        bool overlong = lead == 0xE0 && byte(1) < 0xA0;
        bool surrogate = lead == 0xED && byte(1) >= 0xA0;
        return overlong || surrogate ? 0 : 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        if (bytes.size() < 4 || !continuation(1) || !continuation(2) || !continuation(3)) {
            return 0;
        }
        bool overlong = lead == 0xF0 && byte(1) < 0x90;
        bool too_high = lead == 0xF4 && byte(1) >= 0x90;
        return overlong || too_high ? 0 : 4;
    }
    return 0;
}

} // namespace

std::string utf8_lossy(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    while (!bytes.empty()) {
        std::size_t length = sequence_length(bytes);
        if (length == 0) {
            text += "\xEF\xBF\xBD";
            length = 1;
        } else {
            text.append(bytes.substr(0, length));
        }
        bytes.remove_prefix(length);
    }
    return text;
}

std::string fetch_answer(const zuvo::http::Response& response, std::string_view body) {
    json::Object members = head_members(response);
    members.push_back({"body", utf8_lossy(body)});
    return json::to_json(json::Value(std::move(members)));
}

std::string head_answer(std::uint64_t rid, const zuvo::http::Response& response) {
    json::Object members;
    members.push_back({"rid", rid});
    for (auto& member : head_members(response)) {
        members.push_back(std::move(member));
    }
    return json::to_json(json::Value(std::move(members)));
}

std::string chunk_answer(std::span<const std::byte> chunk) {
    std::string text;
    text.reserve(chunk.size() * 4 + 2);
    text += '[';
    auto out = std::back_inserter(text);
    for (std::size_t i = 0; i < chunk.size(); ++i) {
        fmt::format_to(out, "{}{}", i == 0 ? "" : ",", static_cast<unsigned>(chunk[i]));
    }
    text += ']';
    return text;
}

} // namespace appshell
