/*
 * Turns fault rows into a fixed-width text table: each row becomes eight text cells, with
 * durations in seconds to one decimal and request counts as plain integers. Each column is as wide
 * as its longest cell, header included. The output is a title, the header, a rule of dashes, one
 * line per row and a closing legend.
 */
#include "shell/src/main/tests/road/fault_matrix.hpp"

#include <algorithm>
#include <array>
#include <fmt/format.h>

namespace zuvo::road {

namespace {

std::string seconds(std::chrono::milliseconds time) {
    // One decimal place, so 1234 ms prints as "1.2 s" and 50 ms as "0.1 s".
    return fmt::format("{:.1f} s", static_cast<double>(time.count()) / 1000.0);
}

} // namespace

std::string format_fault_matrix(const std::vector<FaultRow>& rows) {
    constexpr std::size_t columns = 8;
    using Line = std::array<std::string, columns>;
    std::vector<Line> lines{{"fault", "page during the fault", "seen after", "healthy after",
                             "recovered after", "healthy requests", "answered once",
                             "carried over"}};
    for (const auto& row : rows) {
        lines.push_back({row.fault, row.page_during, seconds(row.seen_after),
                         seconds(row.healthy_after), seconds(row.recovered_after),
                         std::to_string(row.requests.healthy),
                         std::to_string(row.requests.answered_once),
                         std::to_string(row.requests.carried_over)});
    }
    // The header line is measured too, so a column is never narrower than its title. For example,
    // "fault" (5) against "kill and restart" (16) makes the width 16.
    std::array<std::size_t, columns> width{};
    for (const auto& line : lines) {
        for (std::size_t c = 0; c < columns; ++c) {
            width[c] = std::max(width[c], line[c].size());
        }
    }
    const auto print = [&](const Line& line) {
        std::string text = "|";
        for (std::size_t c = 0; c < columns; ++c) {
            // Each cell is left-aligned and padded to its column width, giving lines like "| fault
            // | connecting |".
            text += fmt::format(" {:<{}} |", line[c], width[c]);
        }
        return text + "\n";
    };
    std::string table = "Daemon faults while connected, each healed without a click:\n";
    table += print(lines[0]);
    // The rule goes through the same printer, so its dashes line up with the cells' borders.
    Line rule;
    for (std::size_t c = 0; c < columns; ++c) {
        rule[c] = std::string(width[c], '-');
    }
    table += print(rule);
    for (std::size_t i = 1; i < lines.size(); ++i) {
        table += print(lines[i]);
    }
    table += "seen after: from the fault until the page showed it; healthy after: until the "
             "daemon was healthy again; recovered after: from then until the page and the "
             "daemon showed the tunnel up again. Healthy requests reached the daemon in its "
             "normal mode; carried over: queued before a connection dropped and served on "
             "the next, whose callers may have stopped waiting.\n";
    return table;
}

} // namespace zuvo::road
