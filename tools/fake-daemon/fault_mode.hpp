#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace zuvo::fake_daemon {

// How the fake daemon answers requests; set at start (--mode) or at run time
// (the control line "mode ..."), and kept until changed.
struct FaultMode {
    enum class Kind {
        Normal,      // answer from the tunnel model
        Refuse,      // answer every request with DaemonResponse::Err(text)
        WrongData,   // answer Ok with a data kind the request does not expect
        NoData,      // answer Ok without data
        Stall,       // keep reading, answer nothing
        CloseAfter,  // send the first `count` bytes of the answer frame, then end the stream
        Garbage,     // a frame of version 3 whose body does not decode
        Version2,    // a valid answer in a frame with version word 2
        ShortLength, // a frame whose length field is 3
        Oversize,    // a length field of 4294967280, then silence
        Request,     // a Message::Request instead of an answer
        Double,      // the answer twice, in one write
        Split,       // the answer one byte per write, a millisecond apart
        ExtraBytes,  // the answer with bytes after the envelope, inside the frame
    };

    Kind kind = Kind::Normal;
    std::string text;      // Refuse
    std::size_t count = 0; // CloseAfter

    // "normal", "refuse TEXT", "wrong-data", "no-data", "stall", "close-after N",
    // "garbage", "version2", "short-length", "oversize", "request", "double",
    // "split", "extra-bytes".
    static std::expected<FaultMode, std::string> parse(std::string_view text);
};

// The mode list for --help.
inline constexpr std::string_view fault_mode_help =
    "  normal         answer from the in-memory tunnel model (the default)\n"
    "  refuse TEXT    answer every request with an error carrying TEXT\n"
    "  wrong-data     answer with a data kind the request does not expect\n"
    "  no-data        answer every request with success and no data\n"
    "  stall          keep the connection open and answer nothing\n"
    "  close-after N  send the first N bytes of each answer frame, then end the\n"
    "                 stream (the connection closes once the client closes)\n"
    "  garbage        answer with a version-3 frame whose body does not decode\n"
    "  version2       answer with version word 2\n"
    "  short-length   answer with a frame whose length field is 3\n"
    "  oversize       send the length field 4294967280, then nothing\n"
    "  request        send a request instead of an answer\n"
    "  double         send each answer twice in one write\n"
    "  split          send each answer one byte per write\n"
    "  extra-bytes    add bytes after the envelope inside the answer frame\n";

} // namespace zuvo::fake_daemon
