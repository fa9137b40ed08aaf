#pragma once

// The daemon client: the one connection to the daemon, kept by a single task
// that connects, probes an idle link with heartbeats and reconnects with a
// growing pause, and the bounded queue through which commands reach it.

#include "appshell/core/app_handle.hpp"
#include "shell/src/lib/async_rw_lock.hpp"
#include "shell/src/vpn_client/command_queue.hpp"
#include "shell/src/vpn_client/reply_slot.hpp"
#include "shell/src/vpn_client/reply_timeouts.hpp"
#include "zuvo-transport/src/client/messages.hpp"
#include "zuvo-transport/src/platform/pipe_directory.hpp"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace zuvo::shell {

// \\.\pipe\ + "zuvo-daemon" + "_" + "daemon.sock" with "." replaced by "_".
inline constexpr std::string_view DAEMON_PIPE_NAME = "\\\\.\\pipe\\zuvo-daemon_daemon_sock";

inline constexpr std::size_t COMMAND_QUEUE_CAPACITY = 32;
// How long a caller waits for its reply once its command is queued.
inline constexpr std::chrono::seconds COMMAND_REPLY_TIMEOUT{10};
inline constexpr std::chrono::seconds HEARTBEAT_PERIOD{2};
inline constexpr std::chrono::seconds HEARTBEAT_TIMEOUT{5};
// How long the connection task waits for the daemon's answer to a command it
// sends, and to the first status request after a connect. A daemon that keeps
// the pipe open but stops answering would otherwise hold the queue forever;
// reaching either bound tears the connection down as a heartbeat time-out does.
// The command bound lies just past the caller's own reply bound: by then nobody
// waits, and the caller always hears its own "Command timed out" first.
inline constexpr std::chrono::seconds COMMAND_SERVICE_TIMEOUT{11};
inline constexpr std::chrono::seconds FIRST_STATUS_TIMEOUT{5};
inline constexpr std::uint64_t INITIAL_BACKOFF_MS = 200;
inline constexpr std::uint64_t MAX_BACKOFF_MS = 2000;

struct VpnClient {
    appshell::AppHandle app;
    // The connected flag: true from a successful connect until its tear-down.
    std::shared_ptr<AsyncRwLock<bool>> state;
    // The callers' end of the command queue; the connection task is its one
    // receiver.
    std::shared_ptr<CommandQueue> queue;
    // The callers' COMMAND_REPLY_TIMEOUT, from the moment each is queued.
    std::shared_ptr<ReplyTimeouts> timeouts;
};

// A client with its queue, not yet connected and not stored anywhere. The
// connection task (run_daemon_connection) is the queue's one receiver.
std::shared_ptr<VpnClient> make_vpn_client(appshell::AppHandle app,
                                           boost::asio::any_io_executor executor);

// The setup step's creation: makes the client on the shell's task runtime,
// stores it in the process-wide cell (a second call is ignored) and starts one
// task that announces "not connected" and then runs the connection task against
// `pipes`.
void start_vpn_client(appshell::AppHandle app,
                      transport::PipeDirectory pipes = transport::PipeDirectory{});

// A new reference to the process-wide client, or none before start_vpn_client.
std::shared_ptr<VpnClient> get_vpn_client();

// Sends one command through the queue and waits for its reply. Error texts:
// "Daemon not connected", "Daemon connection lost", "Command timed out",
// "Response channel closed", and "Command failed: {}" from the connection task.
boost::asio::awaitable<DaemonReply> send_command(std::shared_ptr<VpnClient> client,
                                                 transport::DaemonCommand command);

// A copy of the connected flag.
boost::asio::awaitable<bool> is_daemon_connected(std::shared_ptr<VpnClient> client);

// Stores the flag, then emits "vpn-daemon-connection" (also when unchanged).
boost::asio::awaitable<void> set_daemon_connected(std::shared_ptr<VpnClient> client,
                                                  bool connected);

// Emits "not connected" once; runs before the connection task's first attempt.
boost::asio::awaitable<void> announce_initial_daemon_state(std::shared_ptr<VpnClient> client);

// The connection task: connect, first status, serve the queue with heartbeats,
// tear down, back off; forever.
boost::asio::awaitable<void> run_daemon_connection(std::shared_ptr<VpnClient> client,
                                                   transport::PipeDirectory pipes);

} // namespace zuvo::shell
