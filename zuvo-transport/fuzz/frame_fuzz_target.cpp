// One fuzz input through the frame decoder, and again as a bare body through the message
// codec, with the invariants they must keep. The entry point has libFuzzer's signature, so
// the libFuzzer build uses the same file.

#include "common/fuzz/fuzz_dictionary.hpp"
#include "zuvo-transport/src/client/frame.hpp"

#include <cstdio>
#include <cstdlib>
#include <iterator>

namespace {

using namespace zuvo::transport;

void check(bool holds, const char* invariant) {
    if (!holds) {
        std::fprintf(stderr, "invariant broken: %s\n", invariant);
        std::abort();
    }
}

// Every frame the buffer yields, then the error or the need for more bytes.
struct Outcome {
    std::vector<Bytes> frames; // each decoded envelope, encoded again
    std::string error;
    std::size_t left = 0;
};

Outcome decode_all(FrameBuffer& buffer, std::span<const std::uint8_t> input, std::size_t step) {
    Outcome outcome;
    std::size_t fed = 0;
    for (;;) {
        auto decoded = decode_frame(buffer);
        if (!decoded) {
            outcome.error = decoded.error().display();
            check(std::holds_alternative<TransportError::Protocol>(decoded.error().value),
                  "a frame fault is a protocol error");
            break;
        }
        if (*decoded) {
            Bytes again;
            check(encode_frame(**decoded, again).has_value(), "a decoded envelope encodes");
            outcome.frames.push_back(std::move(again));
            continue;
        }
        if (fed == input.size()) {
            break;
        }
        const std::size_t count = std::min(step, input.size() - fed);
        buffer.append(input.subspan(fed, count));
        fed += count;
    }
    // The buffer never holds room for more than the input and one largest frame.
    check(buffer.capacity() <= std::max<std::size_t>(FrameBuffer::initial_capacity,
                                                     2 * (input.size() + 4 + MAX_FRAME_LENGTH)),
          "reservations stay bounded");
    outcome.left = buffer.size();
    return outcome;
}

// A log list reads back the lines it was decoded from, however it is walked or copied.
void check_logs(const Envelope& envelope) {
    const auto* response = std::get_if<Message::Response>(&envelope.message.value);
    const auto* ok =
        response ? std::get_if<DaemonResponse::Ok>(&response->response.value) : nullptr;
    const auto* logs = ok && ok->data ? std::get_if<ResponseData::Logs>(&ok->data->value) : nullptr;
    if (logs == nullptr) {
        return;
    }
    const DaemonLogList& list = logs->entries;
    check(static_cast<std::size_t>(std::distance(list.begin(), list.end())) == list.size(),
          "a log list walks as many lines as it counts");
    DaemonLogList rebuilt;
    rebuilt.assign(list.begin(), list.end());
    check(rebuilt == list, "a log list rebuilt line by line is equal");
    if (!list.empty()) {
        DaemonLogView last;
        for (const DaemonLogView& line : list) {
            last = line;
        }
        check(list.back() == last, "the last line is the one walked last");
        check(list.front() == *list.begin(), "the first line is the one walked first");
    }
    DaemonLogList moved = rebuilt;
    DaemonLogList target = std::move(moved);
    check(target == list && moved.empty(), "a moved log list leaves an empty one");
}

// The input as a bare envelope body: what decodes encodes to bytes that decode and encode
// to the same bytes again (values may hold NaN, so bytes are compared, not values).
void check_body(std::span<const std::uint8_t> input) {
    auto envelope = decode<Envelope>(input);
    if (!envelope) {
        check(!envelope.error().empty(), "a decoding fault has its text");
        return;
    }
    check_logs(*envelope);
    Bytes once;
    encode(*envelope, once);
    auto again = decode<Envelope>(once);
    check(again.has_value(), "an encoded envelope decodes");
    Bytes twice;
    encode(*again, twice);
    check(twice == once, "envelope encoding is stable");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> input(data, size);
    check_body(input);

    FrameBuffer whole;
    const Outcome at_once = decode_all(whole, input, size == 0 ? 1 : size);

    // Arrival in pieces changes nothing.
    FrameBuffer pieces;
    const Outcome bytewise = decode_all(pieces, input, 1);
    check(at_once.frames == bytewise.frames, "split arrival yields the same frames");
    check(at_once.error == bytewise.error, "split arrival yields the same error");

    // What decodes, re-encodes to a frame that decodes to the same bytes again.
    for (const Bytes& frame : at_once.frames) {
        FrameBuffer again;
        again.append(frame);
        auto decoded = decode_frame(again);
        check(decoded.has_value() && decoded->has_value(), "a re-encoded frame decodes");
        Bytes third;
        check(encode_frame(**decoded, third).has_value(), "it encodes once more");
        check(third == frame, "encoding is stable");
        check(again.empty(), "a whole frame is consumed");
    }
    return 0;
}

namespace {

// Valid frames of every shape, for the first corpus.
std::vector<Bytes> seed_frames() {
    const MessageId id{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    using D = DaemonCommand;
    using R = ResponseData;
    const VpnConfig config{
        .private_key = "k",
        .public_key = "p",
        .preshared_key = "",
        .endpoint = {Ipv6Address{{0xfd, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}}, 51820},
        .addresses = {"10.0.0.2/32"},
        .allowed_ips = {"0.0.0.0/0"},
        .dns = {Ipv4Address{{10, 255, 255, 0}}},
        .mtu = 1420,
        .keepalive = 25};
    DaemonStatus status{.state = {ConnectionState::Error{"x"}},
                        .error = "e",
                        .connected_at = 1,
                        .endpoint = config.endpoint,
                        .last_handshake = 2,
                        .tx_bytes = 3,
                        .rx_bytes = 4,
                        .tx_bandwidth = 5,
                        .rx_bandwidth = 6,
                        .handshake_count = 7,
                        .time_since_last_handshake_secs = 8,
                        .estimated_rtt_ms = 9,
                        .packet_loss_ratio = 0.5,
                        .connection_duration_secs = 10};
    const std::vector<Message> messages = {
        {Message::Request{{D::SetConfig{config}}}},
        {Message::Request{{D::GetLogs{300}}}},
        {Message::Request{{D::SetDnsFilters{DnsFilters{.malware = true}}}}},
        {Message::Request{{D::SetAllowLocalNetwork{true}}}},
        {Message::Response{{DaemonResponse::Ok{}}}},
        {Message::Response{{DaemonResponse::Err{"boom"}}}},
        {Message::Response{{DaemonResponse::Ok{R{R::Status{status}}}}}},
        {Message::Response{{DaemonResponse::Ok{R{R::Keypair{"a", "b"}}}}}},
        {Message::Response{{DaemonResponse::Ok{R{R::Logs{{{1, "INFO", "t", "m"}}}}}}}},
        {Message::Response{{DaemonResponse::Ok{R{R::Version{"0.9.0"}}}}}},
    };
    std::vector<Bytes> seeds;
    for (const auto& message : messages) {
        Bytes frame;
        (void)encode_frame(Envelope{id, message, 1'797'336'000'000}, frame);
        seeds.push_back(std::move(frame));
    }
    seeds.push_back({});
    seeds.push_back({3, 0, 0, 0, 3, 0, 0});
    return seeds;
}

// Byte runs worth splicing in: LEB128 edges, option and enum bytes, length words.
const std::vector<Bytes> tokens() {
    return {
        {0x00},
        {0x01},
        {0x02},
        {0x0F},
        {0x10},
        {0x7F},
        {0x80},
        {0xFF},
        {0x80, 0x80, 0x80, 0x80, 0x10},
        {0xFF, 0xFF, 0xFF, 0xFF, 0x0F},
        {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01},
        {0x03, 0x00, 0x00, 0x00},
        {0x02, 0x00, 0x00, 0x00},
        {0xFF, 0xFF, 0xFF, 0xFF},
        {0x00, 0x00, 0x00, 0x01},
        {0xC3, 0x28},
        {0xED, 0xA0, 0x80},
        {0xF4, 0x90, 0x80, 0x80},
    };
}

// Sets the length word to the frame's real size, so that bodies get decoded.
void fix_length_word(Bytes& s) {
    if (s.size() >= 4) {
        const auto n = static_cast<std::uint32_t>(s.size() - 4);
        for (std::size_t i = 0; i < 4; ++i) {
            s[i] = static_cast<std::uint8_t>(n >> (8 * i));
        }
    }
}

} // namespace

zuvo::fuzz::Dictionary zuvo::fuzz::dictionary() {
    return {
        .seeds = seed_frames(), .tokens = tokens(), .repair = fix_length_word, .max_corpus = 2048};
}
