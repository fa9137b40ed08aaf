/*
 * Formats doubles as text in two layouts built from the same shortest round-trip digits.
 * shortest_digits has std::to_chars print the scientific form and splits it into a digit string
 * and a decimal-point position. shortest_json_text lays these out plainly or with an exponent
 * depending on magnitude, while display_text always writes plain decimal.
 */
#include "common/json/number_text.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <string_view>
#include <system_error>

namespace zuvo::json {
namespace {

// Shortest round-trip digits: value = 0.DIGITS * 10^point (digits without leading zeros).
struct Digits {
    std::string digits;
    int point = 0;
};

// Expects a positive finite magnitude, because callers handle sign, zero and non-finite values
// first. For example, 1234.5 prints as 1.2345e+03, giving digits 12345 and point 3 + 1 = 4.
Digits shortest_digits(double magnitude) {
    std::array<char, 64> buffer{};
    auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), magnitude,
                                   std::chars_format::scientific);
    std::string_view text(buffer.data(), static_cast<std::size_t>(end - buffer.data()));
    Digits d;
    const auto e = text.find('e');
    for (char c : text.substr(0, e)) {
        if (c != '.') {
            d.digits.push_back(c);
        }
    }
    int exponent = 0;
    std::string_view exp_text = text.substr(e + 1);
    if (!exp_text.empty() && exp_text.front() == '+') {
        exp_text.remove_prefix(1);
    }
    std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exponent);
    // At least one digit is kept, so d.digits is never empty.
    while (d.digits.size() > 1 && d.digits.back() == '0') {
        d.digits.pop_back();
    }
    d.point = exponent + 1;
    return d;
}

} // namespace

std::string shortest_json_text(double value) {
    std::string out;
    if (std::signbit(value)) {
        out.push_back('-');
    }
    if (value == 0) {
        out += "0.0";
        return out;
    }
    const Digits d = shortest_digits(std::fabs(value));
    const int length = static_cast<int>(d.digits.size());
    const int kk = d.point;
    const int k = kk - length;
    // kk is the number of digits before the point and k the number of zeros to append. 1e15 has kk
    // 16 and prints as 1000000000000000.0, while 1e16 has kk 17 and falls to the exponent form.
    if (0 <= k && kk <= 16) {
        // 1234e7 -> 12340000000.0
        out += d.digits;
        out.append(static_cast<std::size_t>(kk - length), '0');
        out += ".0";
    } else if (0 < kk && kk <= 16) {
        // 1234e-2 -> 12.34
        out.append(d.digits, 0, static_cast<std::size_t>(kk));
        out.push_back('.');
        out.append(d.digits, static_cast<std::size_t>(kk));
    } else if (-5 < kk && kk <= 0) {
        // 1234e-6 -> 0.001234
        out += "0.";
        // Plain form for values below 1 reaches down to kk -4, as in 0.00001234; 1e-7 has kk -6
        // and is written with an exponent.
        out.append(static_cast<std::size_t>(-kk), '0');
        out += d.digits;
    } else {
        // 1e30, 1234e30 -> 1.234e33
        out.push_back(d.digits[0]);
        if (length > 1) {
            out.push_back('.');
            out.append(d.digits, 1);
        }
        out.push_back('e');
        // The first digit sits before the point, so the exponent is kk - 1: 1e30 has digits 1 and
        // kk 31.
        out += std::to_string(kk - 1);
    }
    return out;
}

std::string display_text(double value) {
    if (std::isnan(value)) {
        return "NaN";
    }
    std::string out;
    if (std::signbit(value)) {
        out.push_back('-');
    }
    if (std::isinf(value)) {
        return out + "inf";
    }
    if (value == 0) {
        return out + "0.0";
    }
    const Digits d = shortest_digits(std::fabs(value));
    const int length = static_cast<int>(d.digits.size());
    // Trace for 1e-7: the point is -6, so the output is "0.", six zeros, then 1.
    if (d.point <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-d.point), '0');
        out += d.digits;
    } else if (d.point < length) {
        out.append(d.digits, 0, static_cast<std::size_t>(d.point));
        out.push_back('.');
        out.append(d.digits, static_cast<std::size_t>(d.point));
    } else {
        out += d.digits;
        out.append(static_cast<std::size_t>(d.point - length), '0');
        out += ".0";
    }
    return out;
}

} // namespace zuvo::json
