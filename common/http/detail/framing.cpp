/*
 * Checks the framing fields of a response head. framing_fault walks every Content-Length and
 * Transfer-Encoding field once and collects what their list elements say. It then reports the
 * first of five faults in a fixed order, or nothing when the head frames its body in one way only.
 * decimal parses each length so that it fits a signed 64-bit range.
 */
#include "common/http/detail/framing.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace zuvo::http::detail {
namespace {

// 1*DIGIT that the client's own length type holds.
std::optional<std::uint64_t> decimal(std::string_view text) {
    // The bound is the largest int64 even though the result is unsigned, so any accepted length
    // also fits a signed length type.
    constexpr std::uint64_t most = std::numeric_limits<std::int64_t>::max();
    if (text.empty()) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (const char c : text) {
        // Overflow is tested before multiplying. With a value of 922337203685477580, a next digit
        // up to 7 is accepted, giving exactly the bound, while 8 is refused.
        if (c < '0' || c > '9' || value > (most - static_cast<unsigned>(c - '0')) / 10) {
            return std::nullopt;
        }
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    return value;
}

} // namespace

bool is_framing_field(std::string_view name) {
    return equal_ignoring_case(name, "content-length") ||
           equal_ignoring_case(name, "transfer-encoding");
}

std::optional<std::string_view> framing_fault(const Headers& fields) {
    std::optional<std::uint64_t> length;
    bool bad_length = false;
    bool differing = false;
    bool transfer_encoding = false;
    std::size_t codings_after_chunked = 0;
    std::size_t chunked = 0;
    for (const auto& field : fields) {
        if (equal_ignoring_case(field.name, "content-length")) {
            // Every list element is checked: equal repeats such as two elements of 5 pass, unequal
            // ones set `differing`, and `length` keeps the first valid value.
            for (const auto element : list_elements(field.value)) {
                const auto value = decimal(element);
                bad_length = bad_length || !value;
                differing = differing || (value && length && *value != *length);
                length = length ? length : value;
            }
        } else if (equal_ignoring_case(field.name, "transfer-encoding")) {
            transfer_encoding = true;
            // The whole element, as the client compares it: "chunked;x" is not chunked.
            for (const auto coding : list_elements(field.value)) {
                if (equal_ignoring_case(coding, "chunked")) {
                    ++chunked;
                    // A later chunked resets the count, so only codings after the last chunked are
                    // counted: elements gzip, chunked give 0, while chunked, gzip give 1.
                    codings_after_chunked = 0;
                } else if (!coding.empty() && chunked > 0) {
                    ++codings_after_chunked;
                }
            }
        }
    }
    // Faults are reported in this order, so a head with several gets the first one.
    if (bad_length) {
        return "Content-Length is not a decimal number";
    }
    if (differing) {
        return "Content-Length values differ";
    }
    // Any Transfer-Encoding field together with a valid length is refused, even one that names no
    // chunked.
    if (transfer_encoding && length) {
        return "Transfer-Encoding together with Content-Length";
    }
    if (chunked > 1) {
        return "chunked applied more than once";
    }
    if (codings_after_chunked > 0) {
        return "chunked is not the last transfer coding";
    }
    return std::nullopt;
}

} // namespace zuvo::http::detail
