/*
 * Builds the JSON that the fetch commands return. The head (status, reason phrase, final URL and
 * header pairs) is shared by two answers: the one-shot answer adds the body as text, and the
 * streaming head answer puts the request number first. Names, values, the URL and the body pass
 * through utf8_lossy, which copies well-formed UTF-8 and puts U+FFFD for each ill-formed part.
 * Body chunks are sent instead as arrays of byte values.
 */
#include "appshell/plugins/http/fetch_answer.hpp"

#include "common/http/status.hpp"
#include "common/json/writer.hpp"

#include <algorithm>
#include <fmt/format.h>
#include <iterator>
#include <optional>

namespace appshell {
namespace {

namespace json = zuvo::json;

// The reason phrase of the standard table; none for a code it lacks.
std::string status_text(unsigned status) {
    // The display is the code, then a space, then the phrase; everything up to the first space is
    // cut, so "404 Not Found" gives "Not Found".
    std::string display = zuvo::http::status_display(status);
    std::string_view phrase(display);
    // Without a space, find gives npos and npos + 1 wraps to 0, so nothing is cut.
    phrase.remove_prefix(std::min(phrase.size(), phrase.find(' ') + 1));
    // A display beginning with '<' marks a code the table lacks, and the answer then has an empty
    // statusText.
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

// The second byte's range for a lead byte and how many bytes follow it; none for a byte
// that cannot begin a sequence.
struct Lead {
    unsigned char low;
    unsigned char high;
    std::size_t following;
};

// The lead byte's limits on the second byte rule out overlong forms (E0, F0), surrogates (ED) and
// values past U+10FFFF (F4). C0, C1 and F5 to FF begin nothing.
std::optional<Lead> lead_of(unsigned char byte) {
    if (byte >= 0xC2 && byte <= 0xDF) {
        return Lead{0x80, 0xBF, 1};
    }
    if (byte >= 0xE0 && byte <= 0xEF) {
        return Lead{byte == 0xE0 ? std::uint8_t{0xA0} : std::uint8_t{0x80},
                    byte == 0xED ? std::uint8_t{0x9F} : std::uint8_t{0xBF}, 2};
    }
    if (byte >= 0xF0 && byte <= 0xF4) {
        return Lead{byte == 0xF0 ? std::uint8_t{0x90} : std::uint8_t{0x80},
                    byte == 0xF4 ? std::uint8_t{0x8F} : std::uint8_t{0xBF}, 3};
    }
    return std::nullopt;
}

} // namespace

std::string utf8_lossy(std::string_view bytes) {
    constexpr std::string_view replacement = "\xEF\xBF\xBD";
    std::string text;
    // This is only a first guess, because each replacement takes three bytes in place of one.
    text.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte < 0x80) {
            text += bytes[i++];
            continue;
        }
        auto lead = lead_of(byte);
        if (!lead) {
            text += replacement;
            ++i;
            continue;
        }
        // A broken sequence becomes one replacement as far as it was well-formed; the byte
        // that broke it starts afresh.
        std::size_t next = i + 1;
        bool whole = true;
        for (std::size_t k = 0; k < lead->following; ++k, ++next) {
            // Only the byte after the lead has a range that depends on the lead; every later one
            // must be 80 to BF.
            unsigned char low = k == 0 ? lead->low : 0x80;
            unsigned char high = k == 0 ? lead->high : 0xBF;
            if (next >= bytes.size() || static_cast<unsigned char>(bytes[next]) < low ||
                static_cast<unsigned char>(bytes[next]) > high) {
                whole = false;
                break;
            }
        }
        if (whole) {
            text.append(bytes.substr(i, next - i));
        } else {
            text += replacement;
        }
        // On a break, next points at the offending byte, which is read again as a new start. For
        // example, E2 82 41 gives one U+FFFD and then "A"; a sequence cut off by the end gives one
        // U+FFFD.
        i = next;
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
    // The rid comes first, then the same head members as the one-shot answer.
    for (auto& member : head_members(response)) {
        members.push_back(std::move(member));
    }
    return json::to_json(json::Value(std::move(members)));
}

std::string chunk_answer(std::span<const std::byte> chunk) {
    std::string text;
    // Each byte takes at most three digits and a comma, plus the two brackets; an empty chunk
    // gives "[]".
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
