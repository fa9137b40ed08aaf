/*
 * Tests DaemonLogList through the ResponseData codec. Encoded lists must decode back line for
 * line. Malformed lines must fail with the codec's fault text. Decoded lists must copy, move,
 * compare, grow and re-encode like ordinary containers. The helpers build Logs answers by hand, so
 * the stated count and the lines that follow can disagree.
 */
#include "zuvo-transport/src/client/leb128.hpp"
#include "zuvo-transport/src/client/message_codec.hpp"
#include "zuvo-transport/tests/hex.hpp"

#include <gtest/gtest.h>
#include <limits>
#include <optional>

namespace zuvo::transport {
namespace {

using testing::concat;
using testing::encoded;
using testing::hex;

// A plain line with a timestamp and ASCII texts. Most cases put the unusual line between two of
// these.
const DaemonLogEntry plain{1'797'336'000'000, "INFO", "zuvo_daemon", "earlier entry 17"};

// A log answer's data: the Logs index, the count, then the lines' bytes.
Bytes logs_data(std::size_t count, const Bytes& lines) {
    Bytes data = hex("03");
    // The count is written as given, not derived from lines, so a fault case can claim more lines
    // than it supplies.
    put_leb128(count, data);
    return concat({data, lines});
}

Bytes lines_of(std::initializer_list<DaemonLogEntry> entries) {
    Bytes lines;
    for (const auto& entry : entries) {
        // Each entry is encoded back to back with no count, which is the form logs_data expects
        // for its lines argument.
        encode(entry, lines);
    }
    return lines;
}

// Decodes a whole ResponseData and takes its Logs alternative. Callers here only pass Logs data,
// built by logs_data or by encoding ResponseData::Logs.
std::expected<DaemonLogList, std::string> decode_logs(const Bytes& data) {
    auto decoded = decode<ResponseData>(data);
    if (!decoded) {
        return std::unexpected(decoded.error());
    }
    return std::get<ResponseData::Logs>(decoded->value).entries;
}

struct LinesCase {
    std::string name;
    std::vector<DaemonLogEntry> lines;
};

// Prints only the case name, so gtest's output stays short instead of dumping every entry.
void PrintTo(const LinesCase& c, std::ostream* os) {
    *os << c.name;
}

// Lines of the common kind are checked at once, every other one field by
// field: a mix of both reads back line for line, at the end of the body or
// with bytes behind the list.
class LogLines : public ::testing::TestWithParam<LinesCase> {};

TEST_P(LogLines, ReadBackLineForLine) {
    const auto& lines = GetParam().lines;
    DaemonLogList built;
    built.assign(lines.begin(), lines.end());
    for (const bool bytes_behind : {false, true}) {
        SCOPED_TRACE(bytes_behind ? "with bytes behind" : "at the end of the body");
        // Each round trip runs twice, once without and once with trailing bytes, so the decoder
        // must stop after the counted lines rather than at the end of the body.
        auto data = encoded(ResponseData{ResponseData::Logs{built}});
        if (bytes_behind) {
            // Eight 0xFF bytes follow the list. The decode must still succeed and return exactly
            // the counted lines.
            data.insert(data.end(), 8, 0xFF);
        }
        auto decoded = decode_logs(data);
        ASSERT_TRUE(decoded.has_value()) << decoded.error();
        ASSERT_EQ(decoded->size(), lines.size());
        std::size_t index = 0;
        for (const auto& line : *decoded) {
            // Each decoded line is compared as a view of its source entry. The index is printed so
            // that a failure names the line.
            EXPECT_EQ(line, DaemonLogView(lines[index])) << "line " << index;
            ++index;
        }
        EXPECT_EQ(index, lines.size());
        if (!lines.empty()) {
            // back() must agree with the last line reached by iteration.
            EXPECT_EQ(decoded->back(), DaemonLogView(lines.back()));
        }
    }
}

// In TimestampsOfEightNineAndTenBytes the values are 2^56−1, 2^56 and the u64 maximum. At seven
// bits per LEB128 byte, 56 bits fill eight bytes, bit 56 needs a ninth, and 64 bits need ten.
INSTANTIATE_TEST_SUITE_P(
    Lists, LogLines,
    ::testing::ValuesIn(std::vector<LinesCase>{
        {"None", {}},
        {"Plain", {plain, {2, "WARN", "tunnel", "handshake"}, plain}},
        {"NonAsciiTextBetweenPlainOnes", {plain, {2, "INFO", "dns", "Grüße ✓"}, plain}},
        {"NonAsciiLevelAndTarget", {plain, {2, "ÎNFO", "tünnel", "x"}, plain}},
        {"TextOfTwoHundredBytes", {plain, {3, "INFO", "t", std::string(200, 'x')}, plain}},
        {"TimestampsOfEightNineAndTenBytes",
         {{(std::uint64_t{1} << 56) - 1, "INFO", "t", "eight"},
          {std::uint64_t{1} << 56, "INFO", "t", "nine"},
          {std::numeric_limits<std::uint64_t>::max(), "INFO", "t", "ten"},
          plain}},
        {"EmptyTextsLast", {plain, {0, "", "", ""}}},
        {"ShortLineLast", {plain, {5, "I", "t", "m"}}},
    }),
    [](const auto& info) { return info.param.name; });

struct LogFaultCase {
    std::string name;
    Bytes data;
    std::string fault;
};

void PrintTo(const LogFaultCase& c, std::ostream* os) {
    *os << c.name;
}

// A fault in a line after plain ones is found and named as in any other text.
class LogLineFault : public ::testing::TestWithParam<LogFaultCase> {};

TEST_P(LogLineFault, NamesTheFault) {
    auto decoded = decode_logs(GetParam().data);
    ASSERT_FALSE(decoded.has_value());
    EXPECT_EQ(decoded.error(), GetParam().fault);
}

// Two plain lines. Every fault case claims three lines, so the faulty bytes always form the third.
const Bytes plain_bytes = lines_of({plain, plain});
// Trailing bytes are added where the fault is not about running out of body, so only the bad line
// itself can cause the failure.
const Bytes bytes_behind(8, 0x00);

// FewerLinesThanTheCount fails on the third line's timestamp, its first field, read as a u64. In
// TimestampTenthByteOverflows, nine bytes carry 63 bits, so the tenth byte's value 02 would set
// bit 64, which a u64 lacks.
INSTANTIATE_TEST_SUITE_P(
    Faults, LogLineFault,
    ::testing::ValuesIn(std::vector<LogFaultCase>{
        {"MessageNotUtf8",
         logs_data(3, concat({plain_bytes, hex("01 01 61 01 62 02 C3 28"), bytes_behind})),
         "text is not valid UTF-8"},
        {"LevelNotUtf8",
         logs_data(3, concat({plain_bytes, hex("01 02 ED A0 01 62 01 63"), bytes_behind})),
         "text is not valid UTF-8"},
        {"TargetNotUtf8AfterAsciiLevel",
         logs_data(3, concat({plain_bytes, hex("01 01 61 02 C0 AF 01 63"), bytes_behind})),
         "text is not valid UTF-8"},
        {"MessageLongerThanTheBody",
         logs_data(3, concat({plain_bytes, hex("01 01 61 01 62 7F 61 62 63 64 65 66 67")})),
         "unexpected end of body while reading text"},
        {"LevelLengthHuge",
         logs_data(3, concat({plain_bytes, hex("01 FF FF FF FF 0F 61 62 63 64 65 66")})),
         "unexpected end of body while reading text"},
        {"FewerLinesThanTheCount", logs_data(3, plain_bytes),
         "unexpected end of body while reading u64"},
        {"TimestampLongerThanTenBytes",
         logs_data(3, concat({plain_bytes, hex("80 80 80 80 80 80 80 80 80 80 00"), bytes_behind})),
         "integer longer than 10 bytes for u64"},
        {"TimestampTenthByteOverflows",
         logs_data(3, concat({plain_bytes, hex("FF FF FF FF FF FF FF FF FF 02"), bytes_behind})),
         "integer does not fit u64"},
    }),
    [](const auto& info) { return info.param.name; });

TEST(DaemonLogList, ACopyKeepsItsLinesWhenTheOriginalGoes) {
    // The copy is read only after the original is destroyed, so the copy must not depend on the
    // original's storage.
    auto decoded = decode_logs(logs_data(2, plain_bytes));
    ASSERT_TRUE(decoded.has_value()) << decoded.error();
    // Holding the original in an optional lets reset() destroy it while the copy stays in scope.
    std::optional<DaemonLogList> original = std::move(*decoded);
    const DaemonLogList copy = *original;
    original.reset();
    ASSERT_EQ(copy.size(), 2u);
    EXPECT_EQ(copy.front(), DaemonLogView(plain));
    EXPECT_EQ(copy.back(), DaemonLogView(plain));
}

TEST(DaemonLogList, AListMovedFromIsEmpty) {
    DaemonLogList list{plain, {2, "WARN", "t", "m"}};
    // A moved-from list must be empty both by empty() and by begin()==end(). The same is checked
    // after move assignment.
    DaemonLogList moved = std::move(list);
    EXPECT_EQ(moved.size(), 2u);
    EXPECT_TRUE(list.empty()); // NOLINT(bugprone-use-after-move): what is left is the point
    EXPECT_EQ(list.begin(), list.end());
    DaemonLogList assigned;
    assigned = std::move(moved);
    EXPECT_EQ(assigned.back(), (DaemonLogView{2, "WARN", "t", "m"}));
    EXPECT_TRUE(moved.empty()); // NOLINT(bugprone-use-after-move)
}

TEST(DaemonLogList, ComparesAndEncodesLinesNotHowTheirNumbersWereWritten) {
    // The timestamp 1 in two bytes, 81 00, where one would do.
    auto decoded = decode_logs(logs_data(1, hex("81 00 01 61 01 62 01 63")));
    ASSERT_TRUE(decoded.has_value()) << decoded.error();
    // Equality compares line values, so the two-byte form still equals timestamp 1.
    EXPECT_EQ(*decoded, (DaemonLogList{{1, "a", "b", "c"}}));
    // Re-encoding writes the one-byte form, so the output differs from the bytes that were
    // decoded.
    EXPECT_EQ(encoded(ResponseData{ResponseData::Logs{*decoded}}),
              logs_data(1, hex("01 01 61 01 62 01 63")));
    EXPECT_NE(*decoded, (DaemonLogList{{1, "a", "b", "d"}}));
    // A longer list whose first line matches is still unequal, so equality covers the line count
    // too.
    EXPECT_NE(*decoded, (DaemonLogList{{1, "a", "b", "c"}, {1, "a", "b", "c"}}));
}

TEST(DaemonLogList, LinesAddedToADecodedListFollowItsOwn) {
    auto decoded = decode_logs(logs_data(2, plain_bytes));
    ASSERT_TRUE(decoded.has_value()) << decoded.error();
    // A line pushed onto a decoded list must sit behind the decoded ones, and re-encoding must
    // carry all three lines in order.
    decoded->push_back({9, "ERROR", "t", "later"});
    EXPECT_EQ(decoded->size(), 3u);
    EXPECT_EQ(decoded->back(), (DaemonLogView{9, "ERROR", "t", "later"}));
    auto again = decode_logs(encoded(ResponseData{ResponseData::Logs{*decoded}}));
    ASSERT_TRUE(again.has_value()) << again.error();
    EXPECT_EQ(*again, (DaemonLogList{plain, plain, {9, "ERROR", "t", "later"}}));
}

} // namespace
} // namespace zuvo::transport
