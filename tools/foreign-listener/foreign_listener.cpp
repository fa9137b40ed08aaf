/*
 * Runs socket steps under chosen effective uids, so that a test can plant a Unix socket that
 * appears to be bound, owned and served by other users. ActingAs switches the effective uid when
 * it is built and switches back when it is destroyed. step_as wraps one system call in that scope,
 * and cannot_act_as probes the switch with an empty step. start checks all three users first, then
 * binds, chowns and listens in that order, since listen needs a bound socket. drain relies on the
 * non-blocking flags set at socket() and accept4() so that it never waits.
 */
#include "tools/foreign-listener/foreign_listener.hpp"

#include "common/util/os_error.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fmt/format.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace zuvo::test_peers {

namespace {

// The effective uid `uid` for as long as it lives, then the test's own again.
class ActingAs {
  public:
    // When uid is already the effective uid, switched_ is false, no seteuid call is made and
    // acting_ is true at once.
    explicit ActingAs(uid_t uid) : self_(::geteuid()), switched_(uid != self_) {
        acting_ = !switched_ || ::seteuid(uid) == 0;
    }
    ~ActingAs() {
        if (switched_ && acting_) {
            // errno is saved so that a failed step's errno survives the switch back, because
            // callers format it into their message.
            const int error = errno;
            if (::seteuid(self_) != 0) {
                // A test left running as another user would judge everything after it wrongly.
                std::abort();
            }
            errno = error;
        }
    }
    ActingAs(const ActingAs&) = delete;
    ActingAs& operator=(const ActingAs&) = delete;

    bool acting() const { return acting_; }

  private:
    uid_t self_;
    bool switched_;
    bool acting_ = false;
};

// One system call (0 on success) made as `uid`; false, with errno kept, when the switch or
// the call failed.
template <class Step> bool step_as(uid_t uid, Step step) {
    // `as` lives until the function returns, so step() runs entirely under uid.
    const ActingAs as(uid);
    // step is skipped when the switch failed; errno then holds the seteuid error.
    return as.acting() && step() == 0;
}

} // namespace

std::optional<std::string> cannot_act_as(uid_t uid) {
    const uid_t self = ::geteuid();
    if (uid == self) {
        return std::nullopt;
    }
    // A non-root process is reported here without ever attempting seteuid.
    if (self != 0) {
        return fmt::format("acting as uid {} needs root, and this test runs as uid {}", uid, self);
    }
    // The empty step only probes whether the kernel accepts seteuid(uid).
    if (!step_as(uid, [] { return 0; })) {
        return fmt::format("cannot act as uid {}: {}", uid, os_error_text(errno));
    }
    return std::nullopt;
}

std::expected<void, std::string> act_as(uid_t uid, const std::function<void()>& step) {
    if (auto why = cannot_act_as(uid)) {
        return std::unexpected(*why);
    }
    // The destructor of `as` restores the test's uid after step, including when step throws and
    // the stack unwinds.
    const ActingAs as(uid);
    step();
    return {};
}

std::expected<ForeignListener, std::string> ForeignListener::start(std::filesystem::path socket,
                                                                   Users users) {
    // All three users are checked up front, so no step is taken unless every switch can succeed.
    for (uid_t uid : {users.bind_as, users.owner, users.listen_as}) {
        if (auto why = cannot_act_as(uid)) {
            return std::unexpected(*why);
        }
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The >= test leaves room for the NUL that strcpy writes; with Linux's 108-byte sun_path, a
    // 107-byte path fits and a 108-byte one does not.
    if (socket.native().size() >= sizeof address.sun_path) {
        return std::unexpected("socket path too long: " + socket.native());
    }
    std::strcpy(address.sun_path, socket.c_str());
    // errno is read when the lambda is called, so it must be called right after the step that
    // failed.
    const auto failed = [&](std::string_view step) {
        return std::unexpected(
            fmt::format("{} {}: {}", step, socket.native(), os_error_text(errno)));
    };

    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd.valid()) {
        return failed("socket for");
    }
    // bind creates the socket file, owned by the effective uid at that moment.
    if (!step_as(users.bind_as, [&] {
            return ::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
        })) {
        return failed("bind");
    }
    // The listener is built before chown and listen so that, if a later step fails, its destructor
    // unlinks the file bind created.
    ForeignListener listener(socket, std::move(fd));
    // chown runs as the test's own uid, and is skipped when the binder already owns the file; -1
    // leaves the group unchanged.
    if (users.owner != users.bind_as && ::chown(socket.c_str(), users.owner, -1) != 0) {
        return failed("chown");
    }
    // The backlog of 16 bounds how many connections can wait to be drained.
    if (!step_as(users.listen_as, [&] { return ::listen(listener.listener_.get(), 16); })) {
        return failed("listen on");
    }
    return listener;
}

ForeignListener::ForeignListener(std::filesystem::path socket, UniqueFd listener)
    : socket_(std::move(socket)), listener_(std::move(listener)) {}

ForeignListener::~ForeignListener() {
    // A moved-from listener holds no descriptor, so only the last owner unlinks the file.
    if (listener_.valid()) {
        ::unlink(socket_.c_str());
    }
}

ForeignListener::Received ForeignListener::drain() {
    Received received;
    for (;;) {
        const UniqueFd connection(
            ::accept4(listener_.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
        // On the non-blocking socket, accept4 fails once no connection is waiting, which ends the
        // drain.
        if (!connection.valid()) {
            return received;
        }
        ++received.connections;
        char buffer[4096];
        for (;;) {
            const auto got = ::read(connection.get(), buffer, sizeof buffer);
            // A return of 0 means the peer's end; -1 on an open connection means no more data yet;
            // both stop reading.
            if (got <= 0) {
                break;
            }
            received.bytes += static_cast<std::size_t>(got);
        }
    }
}

} // namespace zuvo::test_peers
