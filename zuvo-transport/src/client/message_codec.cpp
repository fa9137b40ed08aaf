/*
 * Converts the transport's messages to and from their wire bytes. Writing appends to a byte
 * container through put and encode overloads: integers and lengths as LEB128, texts behind their
 * length, flags as one byte, doubles as eight little-endian bytes, optionals behind a presence
 * byte, lists behind their count, and variants as their index followed by the chosen alternative's
 * fields. Reading mirrors each writer with read overloads that pull from a Reader whose first
 * fault sticks. decode runs one read over a body and returns any recorded fault as the error text.
 */
#include "zuvo-transport/src/client/message_codec.hpp"

#include "zuvo-transport/src/client/leb128.hpp"
#include "zuvo-transport/src/client/utf8.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <fmt/format.h>
#include <limits>
#include <string_view>
#include <type_traits>

namespace zuvo::transport {

namespace {

// A list never reserves more than this much memory up front, whatever its count.
constexpr std::size_t max_list_reservation_bytes = 1024 * 1024;

// Every envelope identifier has exactly this many bytes and travels behind this length, like a
// text.
constexpr std::uint8_t message_id_length = 16;

// ---- Writing ----

void put_bool(bool value, Bytes& out) {
    // Only 0 and 1 are ever written; the reader rejects any other byte.
    out.push_back(value ? 1 : 0);
}

void put_f64(double value, Bytes& out) {
    // The raw IEEE 754 bits go out least significant byte first: 1.0 has bits 0x3FF0000000000000
    // and travels as 00 00 00 00 00 00 F0 3F.
    auto bits = std::bit_cast<std::uint64_t>(value);
    for (int i = 0; i < 8; ++i) {
        out.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
    }
}

// The fixed-width integers all travel as LEB128, so a small value takes one byte whatever its
// type.
void put(std::uint16_t value, Bytes& out) {
    put_leb128(value, out);
}
void put(std::uint32_t value, Bytes& out) {
    put_leb128(value, out);
}
void put(std::uint64_t value, Bytes& out) {
    put_leb128(value, out);
}
void put(double value, Bytes& out) {
    put_f64(value, out);
}
void put(const std::string& value, Bytes& out) {
    put_leb128_text(value, out);
}
void put(const SocketAddress& value, Bytes& out) {
    encode(value, out);
}
void put(const IpAddress& value, Bytes& out) {
    encode(value, out);
}
void put(const DaemonLogView& value, Bytes& out) {
    put_log_line(value, out);
}

// Line by line rather than the block as it is: a decoded block keeps whatever
// longer forms of its numbers the sender used.
void put(const DaemonLogList& values, Bytes& out) {
    put_leb128(values.size(), out);
    for (const auto& value : values) {
        put(value, out);
    }
}

template <typename T> void put(const std::optional<T>& value, Bytes& out) {
    // A presence byte first, then the value only when there is one; read(optional) undoes exactly
    // this.
    put_bool(value.has_value(), out);
    if (value) {
        put(*value, out);
    }
}

template <typename T> void put(const std::vector<T>& values, Bytes& out) {
    // The count comes first so the reader knows how many elements follow; the elements themselves
    // carry no separators.
    put_leb128(values.size(), out);
    for (const auto& value : values) {
        put(value, out);
    }
}

// ---- Reading ----

// Reads from the front of a body. The first fault is kept and every later read
// gives a default value without consuming anything, so a decoder reads as the
// shape it decodes and checks for a fault once at the end.
class Reader {
  public:
    // The reader only views the body, so the bytes must outlive it and every text view it hands
    // out.
    explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    bool failed() const { return !fault_.empty(); }
    const std::string& fault() const { return fault_; }
    std::size_t remaining() const { return bytes_.size() - position_; }

    void fail(std::string fault) {
        // Only the first fault is kept, so the error names where decoding first went wrong and not
        // a later read of default values.
        if (!failed()) {
            fault_ = std::move(fault);
        }
    }

    std::span<const std::uint8_t> take(std::size_t count, std::string_view what) {
        if (failed()) {
            return {};
        }
        // A short body fails without consuming anything, which leaves position_ where the
        // shortfall was found.
        if (remaining() < count) {
            fail_end_of_body(what);
            return {};
        }
        auto taken = bytes_.subspan(position_, count);
        position_ += count;
        return taken;
    }

    std::uint8_t byte(std::string_view what) {
        auto taken = take(1, what);
        // Gives 0 after a fault, which flag then reads as false.
        return taken.empty() ? 0 : taken[0];
    }

    // Unsigned LEB128 of at most `max_bytes` bytes whose value fits `max_value`,
    // read straight from the bytes: a list of ten thousand log entries reads
    // four of these per entry. The faults are reported out of line.
    std::uint64_t varint(std::size_t max_bytes, std::uint64_t max_value, std::string_view type) {
        if (failed()) {
            return 0;
        }
        // Three paths that give the same value: a one-byte value, a whole eight-byte word read at
        // once, and a bytewise loop, which is also the only path that reports faults.
        const std::uint8_t* next = bytes_.data() + position_;
        const std::size_t available = remaining();
        // A length of a text is mostly one byte.
        if (available > 0 && next[0] < 0x80) {
            ++position_;
            return next[0];
        }
        // A timestamp takes six: with a word's worth of body left, a value of
        // up to eight bytes is read at once. Anything else, faults included,
        // takes the bytewise road below.
        if (available >= 8) {
            // The word's result is used only when the value ends inside the word, within max_bytes
            // and within max_value. A u16 spread over four bytes, or one above 65535, falls
            // through so that the loop reports the fault.
            if (const auto read = word_varint(next);
                read.size <= max_bytes && read.size != 0 && read.value <= max_value) {
                position_ += read.size;
                return read.value;
            }
        }
        // Bytewise trace for AC 02: the first group 0x2C gives 44 with its high bit set, the
        // second group 2 adds 2 << 7 = 256, its clear high bit stops the loop at 300, and
        // position_ advances by 2.
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < max_bytes; ++i) {
            // Running out of body before the stop byte counts as an end-of-body fault, not a
            // too-long one.
            if (i == available) {
                fail_end_of_body(type);
                return 0;
            }
            const std::uint64_t group = next[i] & 0x7F;
            // Only the tenth byte of a 64-bit value can carry bits past the top.
            if (i == 9 && group > 1) {
                fail_does_not_fit(type);
                return 0;
            }
            value |= group << (7 * i);
            if ((next[i] & 0x80) == 0) {
                // The range is checked on the finished value: 70000 fits the three bytes allowed
                // for a u16 but not its range.
                if (value > max_value) {
                    fail_does_not_fit(type);
                    return 0;
                }
                position_ += i + 1;
                return value;
            }
        }
        // All max_bytes bytes had their high bit set, e.g. three continuing bytes for a u16.
        fail_too_long(max_bytes, type);
        return 0;
    }

    // The byte limits follow from the widths: 3 × 7 = 21 bits cover 16, 5 × 7 = 35 cover 32 and 10
    // × 7 = 70 cover 64.
    std::uint16_t u16() {
        return static_cast<std::uint16_t>(
            varint(3, std::numeric_limits<std::uint16_t>::max(), "u16"));
    }
    std::uint32_t u32() {
        return static_cast<std::uint32_t>(
            varint(5, std::numeric_limits<std::uint32_t>::max(), "u32"));
    }
    std::uint64_t u64() { return varint(10, std::numeric_limits<std::uint64_t>::max(), "u64"); }
    // Lengths and counts are read as full 64-bit values; text and reservation judge whether they
    // are plausible.
    std::uint64_t length() {
        return varint(10, std::numeric_limits<std::uint64_t>::max(), "length");
    }

    // An enumeration index; anything above `last` is a fault.
    std::size_t index(std::size_t last, std::string_view type) {
        const auto value = varint(5, std::numeric_limits<std::uint32_t>::max(), type);
        // A fault already recorded keeps its own message; otherwise index(1, "IP address") given 2
        // fails with "invalid IP address index 2".
        if (!failed() && value > last) {
            fail(fmt::format("invalid {} index {}", type, value));
            return 0;
        }
        return value;
    }

    bool boolean() { return flag("bool"); }
    bool option_present() { return flag("option marker"); }

    double f64() {
        // After a fault taken is empty, bits stays 0 and the result is 0.0.
        auto taken = take(8, "f64");
        std::uint64_t bits = 0;
        for (std::size_t i = 0; i < taken.size(); ++i) {
            bits |= static_cast<std::uint64_t>(taken[i]) << (8 * i);
        }
        return std::bit_cast<double>(bits);
    }

    // A text, checked, as a view of the body (empty after a fault).
    [[gnu::always_inline]] std::string_view text() {
        const auto size = length();
        // The length is compared with the bytes left before any view is made, so a length larger
        // than the body fails as end of body instead of reaching past it.
        if (!failed() && remaining() < size) {
            fail_end_of_body("text");
        }
        if (failed()) {
            return {};
        }
        // The view points into the body and is not a copy; read(string) copies it when assigning
        // to the field.
        const std::string_view text(reinterpret_cast<const char*>(bytes_.data() + position_),
                                    static_cast<std::size_t>(size));
        if (!is_valid_utf8(text)) {
            fail("text is not valid UTF-8");
            return {};
        }
        position_ += size;
        return text;
    }

    // Where the reader stands, for the bytes of a stretch it has read.
    const std::uint8_t* here() const { return bytes_.data() + position_; }

    // Steps over one log line when it is of the common kind, checking it as
    // the fields would: a timestamp of up to eight bytes and three ASCII texts
    // of under 128 bytes, with a word of body left at the start. Gives false,
    // having read nothing, for any other line; those (and every fault) take
    // the field-by-field road.
    bool skip_plain_log_line() {
        const std::uint8_t* next = here();
        const std::uint8_t* const end = bytes_.data() + bytes_.size();
        // The timestamp is read as a whole word, so at least eight bytes must remain even for a
        // short line.
        if (end - next < 8) {
            return false;
        }
        const auto timestamp = word_varint(next);
        // A timestamp of at most eight bytes holds at most 56 bits, so it always fits a u64 and
        // needs no range check.
        if (timestamp.size == 0) {
            return false;
        }
        next += timestamp.size;
        const std::uint8_t* const texts = next;
        for (int i = 0; i < 3; ++i) {
            if (next == end) {
                return false;
            }
            // Each length is taken as the whole byte; a byte such as 0x85, which would start a
            // longer LEB128, is caught by the ASCII check below.
            const std::size_t size = *next++;
            if (static_cast<std::size_t>(end - next) < size) {
                return false;
            }
            next += size;
        }
        // The three lengths and texts are ASCII throughout exactly when each
        // length is one byte, as taken above, and each text is ASCII.
        if (!utf8_detail::is_ascii(
                {reinterpret_cast<const char*>(texts), static_cast<std::size_t>(next - texts)})) {
            return false;
        }
        // Only here does the reader move; every false return above leaves position_ alone, so the
        // caller can read the same line field by field.
        position_ = static_cast<std::size_t>(next - bytes_.data());
        return true;
    }

    // How many elements of `element_size` bytes to reserve for a list of `count`:
    // nothing when the count cannot be true for the bytes left, and never more
    // than the reservation bound.
    std::size_t reservation(std::uint64_t count, std::size_t element_size) const {
        // Each element takes at least one byte, so a count above the bytes left cannot be true and
        // reserves nothing; otherwise 32-byte elements, for example, are capped at 1048576 / 32 =
        // 32768.
        if (count > remaining()) {
            return 0;
        }
        return std::min<std::size_t>(count, max_list_reservation_bytes / element_size);
    }

  private:
    struct WordVarint {
        std::uint64_t value = 0;
        std::size_t size = 0; // 0 when the value does not end within the word
    };

    // The LEB128 at the front of eight bytes: the stop byte is the first whose
    // high bit is clear, and the seven-bit groups before it are packed
    // together in three steps, pairs, then fours, then the two halves.
    static WordVarint word_varint(const std::uint8_t* next) {
        // The memcpy reading relies on the first body byte landing in the lowest byte of word.
        static_assert(std::endian::native == std::endian::little);
        std::uint64_t word;
        std::memcpy(&word, next, sizeof word);
        // A byte whose high bit is clear is a stop byte; stops has bit 8k + 7 set for each such
        // byte k.
        const std::uint64_t stops = ~word & 0x8080808080808080u;
        if (stops == 0) {
            return {};
        }
        // countr_zero finds the first stop: for AC 02 it is bit 15, so (15 + 1) / 8 gives 2 bytes.
        const auto size = static_cast<std::size_t>(std::countr_zero(stops) + 1) / 8;
        const std::uint64_t kept =
            size == 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * size)) - 1;
        std::uint64_t x = word & kept & 0x7F7F7F7F7F7F7F7Fu;
        // For AC 02, x is 0x022C; the pair step gives 0x2C | (0x0200 >> 1) = 0x12C = 300, and the
        // later steps leave it unchanged.
        x = (x & 0x007F007F007F007Fu) | ((x & 0x7F007F007F007F00u) >> 1);
        x = (x & 0x00003FFF00003FFFu) | ((x & 0x3FFF00003FFF0000u) >> 2);
        x = (x & 0x000000000FFFFFFFu) | ((x & 0x0FFFFFFF00000000u) >> 4);
        return {x, size};
    }

    [[gnu::cold, gnu::noinline]] void fail_end_of_body(std::string_view what) {
        fail(fmt::format("unexpected end of body while reading {}", what));
    }
    [[gnu::cold, gnu::noinline]] void fail_does_not_fit(std::string_view type) {
        fail(fmt::format("integer does not fit {}", type));
    }
    [[gnu::cold, gnu::noinline]] void fail_too_long(std::size_t max_bytes, std::string_view type) {
        fail(fmt::format("integer longer than {} bytes for {}", max_bytes, type));
    }

    bool flag(std::string_view what) {
        // A byte of 2 fails with "invalid bool byte 2". After an earlier fault byte gives 0, so
        // the flag reads false.
        const std::uint8_t value = byte(what);
        if (value > 1) {
            fail(fmt::format("invalid {} byte {}", what, value));
            return false;
        }
        return value == 1;
    }

    std::span<const std::uint8_t> bytes_;
    std::size_t position_ = 0;
    std::string fault_;
};

void read(Reader& reader, std::uint16_t& out) {
    out = reader.u16();
}
void read(Reader& reader, std::uint32_t& out) {
    out = reader.u32();
}
void read(Reader& reader, std::uint64_t& out) {
    out = reader.u64();
}
void read(Reader& reader, double& out) {
    out = reader.f64();
}
void read(Reader& reader, std::string& out) {
    out = reader.text();
}
void read(Reader& reader, IpAddress& out);
void read(Reader& reader, SocketAddress& out);
void read(Reader& reader, DaemonLogEntry& out);

template <typename T> void read(Reader& reader, std::optional<T>& out) {
    // The optional starts empty, so after a fault or an absent marker the field holds nothing.
    out.reset();
    if (reader.option_present() && !reader.failed()) {
        T value{};
        read(reader, value);
        out = std::move(value);
    }
}

template <typename T> void read(Reader& reader, std::vector<T>& out) {
    const auto count = reader.length();
    out.clear();
    // The reservation is only a hint: a count of 2^40 on a short body reserves nothing, and
    // elements are then added one by one.
    out.reserve(reader.reservation(count, sizeof(T)));
    // Every element takes at least one byte, so a false count ends with a fault
    // once the body runs out.
    for (std::uint64_t i = 0; i < count && !reader.failed(); ++i) {
        read(reader, out.emplace_back());
    }
}

// Reads the alternative at `index` of a variant whose alternatives are all
// default-constructible, filling its fields with `read_fields`.
template <typename Variant, typename ReadFields>
void read_alternative(std::size_t index, Variant& out, ReadFields read_fields) {
    // Expands to one test per alternative, and only the one whose position equals index is
    // emplaced and filled. After a fault index is 0, so alternative 0 is emplaced and its fields
    // read as defaults.
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        ((index == I ? (void)read_fields(out.template emplace<I>()) : (void)0), ...);
    }
    (std::make_index_sequence<std::variant_size_v<Variant>>{});
}

void read(Reader& reader, Ipv4Address& out) {
    // After a fault taken is empty and the octets are left as they were.
    auto taken = reader.take(4, "IPv4 address");
    std::copy(taken.begin(), taken.end(), out.octets.begin());
}

void read(Reader& reader, Ipv6Address& out) {
    auto taken = reader.take(16, "IPv6 address");
    std::copy(taken.begin(), taken.end(), out.octets.begin());
}

void read(Reader& reader, IpAddress& out) {
    // The index picks the alternative by position, the same position encode writes with
    // value.index().
    const auto index = reader.index(1, "IP address");
    read_alternative(index, out, [&](auto& address) { read(reader, address); });
}

void read(Reader& reader, SocketAddress& out) {
    // The same bytes as an IpAddress followed by the port, matching encode(SocketAddress).
    const auto index = reader.index(1, "socket address");
    read_alternative(index, out.ip, [&](auto& address) { read(reader, address); });
    out.port = reader.u16();
}

void read(Reader& reader, DnsFilters& out) {
    // Six flags in a fixed order that must match encode(DnsFilters) field for field.
    out.ads = reader.boolean();
    out.trackers = reader.boolean();
    out.malware = reader.boolean();
    out.adult = reader.boolean();
    out.gambling = reader.boolean();
    out.social = reader.boolean();
}

void read(Reader& reader, VpnConfig& out) {
    // The order must match encode(VpnConfig) exactly: the wire carries no field names, so swapping
    // two reads would give one field another's bytes.
    read(reader, out.private_key);
    read(reader, out.public_key);
    read(reader, out.preshared_key);
    read(reader, out.endpoint);
    read(reader, out.addresses);
    read(reader, out.allowed_ips);
    read(reader, out.dns);
    read(reader, out.mtu);
    read(reader, out.keepalive);
}

void read(Reader& reader, DaemonLogEntry& out) {
    // These four reads must stay in step with the four reads of the line-by-line path in
    // read(DaemonLogList).
    read(reader, out.timestamp);
    read(reader, out.level);
    read(reader, out.target);
    read(reader, out.message);
}

// The lines are checked as they are read; the stretch of the body that holds
// them, already in the list's own form, then becomes its block in one copy.
void read(Reader& reader, DaemonLogList& out) {
    // Checks count lines in place without building any entries. A line of the common kind is
    // stepped over at once, and any other is read as a u64 and three texts whose values are thrown
    // away.
    const auto count = reader.length();
    const auto* const start = reader.here();
    const auto* last = start;
    for (std::uint64_t i = 0; i < count && !reader.failed(); ++i) {
        // last ends as the position where the final line starts; for a count of 0 it stays at
        // start, giving an offset of 0.
        last = reader.here();
        if (!reader.skip_plain_log_line()) {
            (void)reader.u64();
            (void)reader.text();
            (void)reader.text();
            (void)reader.text();
        }
    }
    if (reader.failed()) {
        // A fault leaves an empty list and no partial block.
        out.clear();
        return;
    }
    // One copy of every byte from the first line to the reader's position: three lines of 20 bytes
    // give a 60-byte block, count 3 and offset 40.
    out = DaemonLogList(std::string(reinterpret_cast<const char*>(start),
                                    static_cast<std::size_t>(reader.here() - start)),
                        count, static_cast<std::size_t>(last - start));
}

void read(Reader& reader, ConnectionState& out) {
    // Seven alternatives, 0 to 6; only Error carries a field, its message, and each of the others
    // is its index alone.
    const auto index = reader.index(6, "ConnectionState");
    read_alternative(index, out.value, [&]<typename S>(S& state) {
        if constexpr (std::is_same_v<S, ConnectionState::Error>) {
            read(reader, state.message);
        }
    });
}

void read(Reader& reader, DaemonStatus& out) {
    read(reader, out.state);
    read(reader, out.error);
    read(reader, out.connected_at);
    read(reader, out.endpoint);
    read(reader, out.last_handshake);
    read(reader, out.tx_bytes);
    read(reader, out.rx_bytes);
    read(reader, out.tx_bandwidth);
    read(reader, out.rx_bandwidth);
    read(reader, out.handshake_count);
    read(reader, out.time_since_last_handshake_secs);
    read(reader, out.estimated_rtt_ms);
    read(reader, out.packet_loss_ratio);
    read(reader, out.connection_duration_secs);
}

void read(Reader& reader, DaemonCommand& out) {
    // Fifteen alternatives, 0 to 14; the five listed below carry fields, and every other command
    // is its index alone.
    const auto index = reader.index(14, "DaemonCommand");
    read_alternative(index, out.value, [&]<typename C>(C& command) {
        using D = DaemonCommand;
        if constexpr (std::is_same_v<C, D::SetConfig>) {
            read(reader, command.config);
        } else if constexpr (std::is_same_v<C, D::GetLogs>) {
            command.count = reader.u32();
        } else if constexpr (std::is_same_v<C, D::SetCrashReporting>) {
            command.enabled = reader.boolean();
        } else if constexpr (std::is_same_v<C, D::SetDnsFilters>) {
            read(reader, command.filters);
        } else if constexpr (std::is_same_v<C, D::SetAllowLocalNetwork>) {
            command.allow = reader.boolean();
        }
    });
}

void read(Reader& reader, ResponseData& out) {
    // Eight alternatives, 0 to 7, each read with the fields that encode(ResponseData) writes for
    // it.
    const auto index = reader.index(7, "ResponseData");
    read_alternative(index, out.value, [&]<typename V>(V& data) {
        using R = ResponseData;
        if constexpr (std::is_same_v<V, R::Status>) {
            read(reader, data.status);
        } else if constexpr (std::is_same_v<V, R::Keypair>) {
            read(reader, data.private_key);
            read(reader, data.public_key);
        } else if constexpr (std::is_same_v<V, R::PublicKey>) {
            read(reader, data.key);
        } else if constexpr (std::is_same_v<V, R::Logs>) {
            read(reader, data.entries);
        } else if constexpr (std::is_same_v<V, R::ReservedFlag>) {
            data.flag = reader.boolean();
        } else if constexpr (std::is_same_v<V, R::Version>) {
            read(reader, data.version);
        } else if constexpr (std::is_same_v<V, R::DnsFilters>) {
            read(reader, data.filters);
        } else if constexpr (std::is_same_v<V, R::AllowLocalNetwork>) {
            data.allow = reader.boolean();
        }
    });
}

void read(Reader& reader, DaemonResponse& out) {
    const auto index = reader.index(1, "DaemonResponse");
    read_alternative(index, out.value, [&]<typename V>(V& response) {
        if constexpr (std::is_same_v<V, DaemonResponse::Ok>) {
            // Ok's data goes through the optional reader, matching the presence byte that
            // encode(DaemonResponse) writes by hand.
            read(reader, response.data);
        } else {
            read(reader, response.message);
        }
    });
}

void read(Reader& reader, Message& out) {
    const auto index = reader.index(1, "Message");
    read_alternative(index, out.value, [&]<typename V>(V& message) {
        if constexpr (std::is_same_v<V, Message::Request>) {
            read(reader, message.command);
        } else {
            read(reader, message.response);
        }
    });
}

void read(Reader& reader, Envelope& out) {
    // The identifier travels like a text, length then bytes, but only a length of 16 is accepted:
    // a length of 15 fails here, and take then gives nothing.
    const auto id_length = reader.length();
    if (!reader.failed() && id_length != message_id_length) {
        reader.fail(fmt::format("message identifier of {} bytes, expected 16", id_length));
    }
    auto id = reader.take(message_id_length, "message identifier");
    // On any fault id is empty and out.id is left unchanged.
    std::copy(id.begin(), id.end(), out.id.begin());
    read(reader, out.message);
    // The timestamp comes after the message, as encode(Envelope) writes it.
    read(reader, out.timestamp);
}

} // namespace

// ---- Encoding ----

void encode(const IpAddress& value, Bytes& out) {
    // The variant index first, then the octets with no length, since the alternative fixes how
    // many the reader takes, 4 or 16.
    put_leb128(value.index(), out);
    std::visit(
        [&](const auto& address) {
            out.insert(out.end(), address.octets.begin(), address.octets.end());
        },
        value);
}

void encode(const SocketAddress& value, Bytes& out) {
    encode(value.ip, out);
    // The port follows the address as LEB128, e.g. 443 as BB 03.
    put_leb128(value.port, out);
}

void encode(const DnsFilters& value, Bytes& out) {
    put_bool(value.ads, out);
    put_bool(value.trackers, out);
    put_bool(value.malware, out);
    put_bool(value.adult, out);
    put_bool(value.gambling, out);
    put_bool(value.social, out);
}

void encode(const VpnConfig& value, Bytes& out) {
    put(value.private_key, out);
    put(value.public_key, out);
    put(value.preshared_key, out);
    put(value.endpoint, out);
    put(value.addresses, out);
    put(value.allowed_ips, out);
    put(value.dns, out);
    put(value.mtu, out);
    put(value.keepalive, out);
}

void encode(const DaemonLogEntry& value, Bytes& out) {
    // Goes through the same log line writer the list uses, so a single entry and a list element
    // share one form.
    put(DaemonLogView(value), out);
}

void encode(const ConnectionState& value, Bytes& out) {
    put_leb128(value.value.index(), out);
    // Only Error adds bytes after the index, matching read(ConnectionState).
    if (const auto* error = std::get_if<ConnectionState::Error>(&value.value)) {
        put(error->message, out);
    }
}

void encode(const DaemonStatus& value, Bytes& out) {
    encode(value.state, out);
    put(value.error, out);
    put(value.connected_at, out);
    put(value.endpoint, out);
    put(value.last_handshake, out);
    put(value.tx_bytes, out);
    put(value.rx_bytes, out);
    put(value.tx_bandwidth, out);
    put(value.rx_bandwidth, out);
    put(value.handshake_count, out);
    put(value.time_since_last_handshake_secs, out);
    put(value.estimated_rtt_ms, out);
    put(value.packet_loss_ratio, out);
    put(value.connection_duration_secs, out);
}

void encode(const DaemonCommand& value, Bytes& out) {
    // Alternatives without fields write only their index; the branches below must name the same
    // five commands that read(DaemonCommand) fills.
    put_leb128(value.value.index(), out);
    std::visit(
        [&]<typename C>(const C& command) {
            using D = DaemonCommand;
            if constexpr (std::is_same_v<C, D::SetConfig>) {
                encode(command.config, out);
            } else if constexpr (std::is_same_v<C, D::GetLogs>) {
                put(command.count, out);
            } else if constexpr (std::is_same_v<C, D::SetCrashReporting>) {
                put_bool(command.enabled, out);
            } else if constexpr (std::is_same_v<C, D::SetDnsFilters>) {
                encode(command.filters, out);
            } else if constexpr (std::is_same_v<C, D::SetAllowLocalNetwork>) {
                put_bool(command.allow, out);
            }
        },
        value.value);
}

void encode(const ResponseData& value, Bytes& out) {
    // Each branch here has a twin in read(ResponseData), so a change to one alternative's fields
    // needs both.
    put_leb128(value.value.index(), out);
    std::visit(
        [&]<typename V>(const V& data) {
            using R = ResponseData;
            if constexpr (std::is_same_v<V, R::Status>) {
                encode(data.status, out);
            } else if constexpr (std::is_same_v<V, R::Keypair>) {
                put(data.private_key, out);
                put(data.public_key, out);
            } else if constexpr (std::is_same_v<V, R::PublicKey>) {
                put(data.key, out);
            } else if constexpr (std::is_same_v<V, R::Logs>) {
                put(data.entries, out);
            } else if constexpr (std::is_same_v<V, R::ReservedFlag>) {
                put_bool(data.flag, out);
            } else if constexpr (std::is_same_v<V, R::Version>) {
                put(data.version, out);
            } else if constexpr (std::is_same_v<V, R::DnsFilters>) {
                encode(data.filters, out);
            } else if constexpr (std::is_same_v<V, R::AllowLocalNetwork>) {
                put_bool(data.allow, out);
            }
        },
        value.value);
}

void encode(const DaemonResponse& value, Bytes& out) {
    put_leb128(value.value.index(), out);
    if (const auto* ok = std::get_if<DaemonResponse::Ok>(&value.value)) {
        // A presence byte, then the data: the same form put(optional) gives, so read(optional) can
        // undo it.
        put_bool(ok->data.has_value(), out);
        if (ok->data) {
            encode(*ok->data, out);
        }
    } else {
        put(std::get<DaemonResponse::Err>(value.value).message, out);
    }
}

void encode(const Message& value, Bytes& out) {
    put_leb128(value.value.index(), out);
    if (const auto* request = std::get_if<Message::Request>(&value.value)) {
        encode(request->command, out);
    } else {
        encode(std::get<Message::Response>(value.value).response, out);
    }
}

void encode(const Envelope& value, Bytes& out) {
    // Always the single byte 0x10, followed by the 16 identifier bytes.
    put_leb128(message_id_length, out);
    out.insert(out.end(), value.id.begin(), value.id.end());
    encode(value.message, out);
    put(value.timestamp, out);
}

// ---- Decoding ----

template <typename T> std::expected<T, std::string> decode(std::span<const std::uint8_t> bytes) {
    Reader reader(bytes);
    // Value-initialised, so every field has a defined value even where a fault stopped its
    // reading.
    T value{};
    read(reader, value);
    if (reader.failed()) {
        return std::unexpected(reader.fault());
    }
    return value;
}

// Instantiated here so that other files can call decode for these types without seeing the
// template body.
template std::expected<Envelope, std::string> decode<Envelope>(std::span<const std::uint8_t>);
template std::expected<Message, std::string> decode<Message>(std::span<const std::uint8_t>);
template std::expected<DaemonCommand, std::string>
    decode<DaemonCommand>(std::span<const std::uint8_t>);
template std::expected<DaemonResponse, std::string>
    decode<DaemonResponse>(std::span<const std::uint8_t>);
template std::expected<ResponseData, std::string>
    decode<ResponseData>(std::span<const std::uint8_t>);
template std::expected<DaemonStatus, std::string>
    decode<DaemonStatus>(std::span<const std::uint8_t>);
template std::expected<ConnectionState, std::string>
    decode<ConnectionState>(std::span<const std::uint8_t>);
template std::expected<DaemonLogEntry, std::string>
    decode<DaemonLogEntry>(std::span<const std::uint8_t>);
template std::expected<VpnConfig, std::string> decode<VpnConfig>(std::span<const std::uint8_t>);
template std::expected<DnsFilters, std::string> decode<DnsFilters>(std::span<const std::uint8_t>);
template std::expected<IpAddress, std::string> decode<IpAddress>(std::span<const std::uint8_t>);
template std::expected<SocketAddress, std::string>
    decode<SocketAddress>(std::span<const std::uint8_t>);

} // namespace zuvo::transport
