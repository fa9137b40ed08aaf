/*
 * Turns a mode line such as "refuse TEXT" or "close-after N" into a FaultMode. The word before the
 * first space picks the kind, and the rest is its argument. Refuse needs non-empty text,
 * close-after needs a whole decimal count, and the twelve plain kinds take nothing. Any other word
 * is an error that names it.
 */
#include "tools/fake-daemon/fault_mode.hpp"

#include <array>
#include <charconv>
#include <fmt/format.h>
#include <utility>

namespace zuvo::fake_daemon {

std::expected<FaultMode, std::string> FaultMode::parse(std::string_view text) {
    using K = Kind;
    const auto space = text.find(' ');
    const auto name = text.substr(0, space);
    // With no space the whole text is the name and the argument is empty. Text after the first
    // space is kept as is, so "refuse  busy" gives " busy".
    const auto argument =
        space == std::string_view::npos ? std::string_view{} : text.substr(space + 1);
    if (name == "refuse") {
        if (argument.empty()) {
            return std::unexpected("refuse needs the error text");
        }
        return FaultMode{K::Refuse, std::string(argument), 0};
    }
    if (name == "close-after") {
        std::size_t count = 0;
        auto [end, error] =
            std::from_chars(argument.data(), argument.data() + argument.size(), count);
        // The count must use up the whole argument: "12x" stops early and "-1" fails for an
        // unsigned count, so both are refused. "close-after 0" passes with count 0.
        if (argument.empty() || error != std::errc{} || end != argument.data() + argument.size()) {
            return std::unexpected("close-after needs a byte count");
        }
        return FaultMode{K::CloseAfter, {}, count};
    }
    static constexpr std::array<std::pair<std::string_view, K>, 12> plain{{
        {"normal", K::Normal},
        {"wrong-data", K::WrongData},
        {"no-data", K::NoData},
        {"stall", K::Stall},
        {"garbage", K::Garbage},
        {"version2", K::Version2},
        {"short-length", K::ShortLength},
        {"oversize", K::Oversize},
        {"request", K::Request},
        {"double", K::Double},
        {"split", K::Split},
        {"extra-bytes", K::ExtraBytes},
    }};
    for (const auto& [known, kind] : plain) {
        if (name == known) {
            // A trailing space still gives an empty argument, so "stall " is accepted but "stall
            // x" is not.
            if (!argument.empty()) {
                return std::unexpected(fmt::format("{} takes no argument", known));
            }
            return FaultMode{kind, {}, 0};
        }
    }
    return std::unexpected(fmt::format("unknown mode: {}", name));
}

} // namespace zuvo::fake_daemon
