#pragma once

// A listening Unix socket whose steps are taken as the users a test names: bound as one
// (who then owns the socket file, unless it is handed to another), listened on as another
// (whom the kernel then reports as the peer of every connection). Steps as a user other than
// the test's own switch the effective uid for that step and back, which needs root; make the
// listener before any other thread of the test opens files or sockets.
//
//     auto planted = ForeignListener::start(folder / "daemon.sock",
//                                           {.bind_as = 65534, .owner = 65534, .listen_as =
//                                           65534});
//     ... the code under test connects, or not ...
//     EXPECT_EQ(planted->drain().bytes, 0u);

#include "common/util/unique_fd.hpp"

#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>

namespace zuvo::test_peers {

// The unprivileged user of the tests' foreign sockets.
inline constexpr uid_t nobody = 65534;

// Why this process cannot act as `uid` (not root, or the uid is not mapped here); nothing
// when it can.
std::optional<std::string> cannot_act_as(uid_t uid);

// Runs `step` with the effective uid `uid`, then returns to the test's own; for a client that
// should run as an ordinary user. Fails, without running it, as `cannot_act_as` says.
std::expected<void, std::string> act_as(uid_t uid, const std::function<void()>& step);

class ForeignListener {
  public:
    struct Users {
        uid_t bind_as;
        uid_t owner;
        uid_t listen_as;
    };
    // What arrived: the connections accepted and the bytes they carried.
    struct Received {
        std::size_t connections = 0;
        std::size_t bytes = 0;
    };

    static std::expected<ForeignListener, std::string> start(std::filesystem::path socket,
                                                             Users users);

    ForeignListener(ForeignListener&&) = default;
    ForeignListener& operator=(ForeignListener&&) = delete;
    // Closes the socket and removes its file.
    ~ForeignListener();

    // Accepts, without waiting, every connection made so far and reads what each carried up
    // to its end; a connection still open counts what it sent until now.
    Received drain();

  private:
    ForeignListener(std::filesystem::path socket, UniqueFd listener);

    std::filesystem::path socket_;
    UniqueFd listener_;
};

} // namespace zuvo::test_peers
