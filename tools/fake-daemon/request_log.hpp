#pragma once

#include "zuvo-transport/src/client/messages.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace zuvo::fake_daemon {

// Every request the fake daemon received, in order of arrival: its number
// (from 1, across connections and restarts), its arrival time, the connection
// it came on (numbered from 1 in order of acceptance), its kind and the keys of
// its arguments, a record's fields as "record.field" ("config.keepalive" only
// when the configuration carries one). Values are left out: a configuration
// carries private keys.
// Beyond `capacity` entries the oldest go; numbering goes on.
class RequestLog {
  public:
    static constexpr std::size_t capacity = 1'000'000;

    void record(const transport::DaemonCommand& command, std::uint64_t connection,
                std::chrono::system_clock::time_point arrival);

    // The number of requests received so far.
    std::uint64_t count() const { return count_; }

    // The entries numbered above `after`, as one line of JSON: an array of
    // {"seq":N,"at_us":T,"connection":C,"kind":"GetLogs","keys":["count"]},
    // T in microseconds since 1970-01-01 00:00 UTC.
    std::string json_after(std::uint64_t after) const;

  private:
    struct Entry {
        std::uint64_t seq;
        std::int64_t at_us;
        std::uint64_t connection;
        std::size_t kind;
        // Optional fields of the arguments that were present.
        bool keepalive;
    };

    std::deque<Entry> entries_;
    std::uint64_t count_ = 0;
};

// The request's kind: the name of its DaemonCommand variant, e.g. "GetLogs".
std::string_view command_kind(const transport::DaemonCommand& command);

} // namespace zuvo::fake_daemon
