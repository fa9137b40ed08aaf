#include "shell/src/vpn_client/vpn_client.hpp"

#include "appshell/core/task_runtime.hpp"
#include "shell/src/vpn_client/heartbeat.hpp"
#include "shell/src/vpn_client/records.hpp"
#include "shell/src/vpn_client/request_deadline.hpp"
#include "zuvo-transport/src/client/transport_client.hpp"

#include <algorithm>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <fmt/format.h>
#include <mutex>
#include <optional>
#include <random>

namespace zuvo::shell {

namespace {

using boost::asio::as_tuple;
using boost::asio::awaitable;
using boost::asio::use_awaitable;
using transport::DaemonCommand;
using transport::DaemonResponse;
using transport::TransportClient;
using transport::TransportError;
using Clock = std::chrono::steady_clock;

struct ClientCell {
    std::mutex mutex;
    std::shared_ptr<VpnClient> client;
};

ClientCell& client_cell() {
    static ClientCell cell;
    return cell;
}

// The outcome of one request under a bound: the daemon's answer, a transport
// error, or nothing when the bound ran out (the request is abandoned).
using BoundedAnswer = std::optional<std::expected<DaemonResponse, TransportError>>;

awaitable<BoundedAnswer> request_within(TransportClient& link, RequestDeadline& deadline,
                                        DaemonCommand command, Clock::duration bound) {
    // Arguments of awaited calls are named, never temporaries: g++ 12 can
    // destroy a temporary of a co_await expression twice.
    transport::Message message{transport::Message::Request{std::move(command)}};
    deadline.start(bound);
    auto answer = co_await transport::transport_request(link, std::move(message));
    if (deadline.finish()) {
        co_return std::nullopt;
    }
    co_return answer;
}

DaemonCommand get_status() {
    return DaemonCommand{DaemonCommand::GetStatus{}};
}

// Serves one open connection until it must be torn down.
awaitable<void> serve_connection(std::shared_ptr<VpnClient> client, TransportClient& link) {
    // First status. A refusal or another answer is dropped, and so is a
    // transport error: the next heartbeat or request finds out whether the link
    // still works. Only a daemon that does not answer at all ends it here.
    const auto executor = co_await boost::asio::this_coro::executor;
    RequestDeadline deadline(executor, link);
    auto first_request = get_status();
    const auto first =
        co_await request_within(link, deadline, std::move(first_request), FIRST_STATUS_TIMEOUT);
    if (!first) {
        co_return;
    }
    if (*first) {
        if (const auto* ok = std::get_if<DaemonResponse::Ok>(&(*first)->value); ok && ok->data) {
            if (const auto* status =
                    std::get_if<transport::ResponseData::Status>(&ok->data->value)) {
                (void)client->app.emit_event("vpn-status-sync", status_sync_json(status->status));
            }
        }
    }

    // Wait until a queued element or a heartbeat tick is ready; when both are,
    // a coin decides which is taken first.
    CommandQueue& queue = *client->queue;
    Heartbeat heartbeat(executor, client->queue);
    std::minstd_rand coin(std::random_device{}());
    auto last_activity = Clock::now();
    for (;;) {
        const bool take_tick = heartbeat.due() && (queue.empty() || coin() % 2 == 0);
        if (!take_tick) {
            auto queued = queue.try_receive();
            if (!queued) {
                co_await queue.wait();
                continue;
            }
            last_activity = Clock::now();
            auto answer = co_await request_within(link, deadline, std::move(queued->command),
                                                  COMMAND_SERVICE_TIMEOUT);
            if (!answer) {
                queued->reply.send(std::unexpected(fmt::format(
                    "Command failed: {}", TransportError{TransportError::Timeout{}}.display())));
                co_return;
            }
            if (!*answer) {
                queued->reply.send(
                    std::unexpected(fmt::format("Command failed: {}", answer->error().display())));
                co_return;
            }
            queued->reply.send(std::move(**answer));
            continue;
        }

        const auto now = Clock::now();
        const auto tick = heartbeat.take(now);
        if (std::chrono::duration_cast<std::chrono::seconds>(now - last_activity) <
            HEARTBEAT_PERIOD) {
            continue;
        }
        // A probe counts from its tick's own instant: the timer's latency varies, and
        // counting from now would leave the next tick of an idle link a hair short of
        // two whole seconds, skipping its probe.
        last_activity = tick;
        auto probe = get_status();
        const auto answer =
            co_await request_within(link, deadline, std::move(probe), HEARTBEAT_TIMEOUT);
        if (!answer || !*answer) {
            co_return;
        }
        // Any answer, a refusal included, shows the daemon is there.
    }
}

} // namespace

std::shared_ptr<VpnClient> make_vpn_client(appshell::AppHandle app,
                                           boost::asio::any_io_executor executor) {
    return std::make_shared<VpnClient>(
        VpnClient{std::move(app), std::make_shared<AsyncRwLock<bool>>(false),
                  std::make_shared<CommandQueue>(executor, COMMAND_QUEUE_CAPACITY),
                  std::make_shared<ReplyTimeouts>(executor, COMMAND_REPLY_TIMEOUT)});
}

void start_vpn_client(appshell::AppHandle app, transport::PipeDirectory pipes) {
    auto client = make_vpn_client(std::move(app), appshell::task_runtime().executor());
    {
        auto& cell = client_cell();
        std::lock_guard lock(cell.mutex);
        if (cell.client) {
            return;
        }
        cell.client = client;
    }
    appshell::spawn_task(
        [](std::shared_ptr<VpnClient> client, transport::PipeDirectory pipes) -> awaitable<void> {
            co_await announce_initial_daemon_state(client);
            co_await run_daemon_connection(std::move(client), std::move(pipes));
        }(std::move(client), std::move(pipes)));
}

std::shared_ptr<VpnClient> get_vpn_client() {
    auto& cell = client_cell();
    std::lock_guard lock(cell.mutex);
    return cell.client;
}

awaitable<DaemonReply> send_command(std::shared_ptr<VpnClient> client, DaemonCommand command) {
    if (!co_await is_daemon_connected(client)) {
        co_return std::unexpected("Daemon not connected");
    }
    const auto executor = co_await boost::asio::this_coro::executor;
    auto slot = std::make_shared<ReplySlot>(executor);
    QueuedCommand queued{std::move(command), ReplySender(slot)};
    if (!co_await client->queue->send(std::move(queued))) {
        co_return std::unexpected("Daemon connection lost");
    }
    // The bound counts from the moment the command is queued.
    co_return co_await slot->receive(*client->timeouts);
}

awaitable<bool> is_daemon_connected(std::shared_ptr<VpnClient> client) {
    // Read at once when nobody writes, as a free lock is; a hop through the
    // runtime only when the flag is being changed.
    if (const auto flag = client->state->try_read()) {
        co_return **flag;
    }
    const auto flag = co_await client->state->read();
    co_return *flag;
}

awaitable<void> set_daemon_connected(std::shared_ptr<VpnClient> client, bool connected) {
    {
        auto flag = co_await client->state->write();
        *flag = connected;
    }
    (void)client->app.emit_event(
        "vpn-daemon-connection",
        daemon_connection_json(connected, std::chrono::system_clock::now()));
}

awaitable<void> announce_initial_daemon_state(std::shared_ptr<VpnClient> client) {
    co_await set_daemon_connected(std::move(client), false);
}

awaitable<void> run_daemon_connection(std::shared_ptr<VpnClient> client,
                                      transport::PipeDirectory pipes) {
    auto executor = co_await boost::asio::this_coro::executor;
    std::uint64_t backoff_ms = INITIAL_BACKOFF_MS;
    // The queue's receiving end goes with this task, should it ever end.
    struct Receiving {
        CommandQueue& queue;
        ~Receiving() { queue.close(); }
    } receiving{*client->queue};
    for (;;) {
        {
            std::string pipe_name(DAEMON_PIPE_NAME);
            auto link = co_await transport::transport_connect(std::move(pipe_name), pipes);
            if (link) {
                co_await set_daemon_connected(client, true);
                co_await serve_connection(client, *link);
            }
            // Leaving the scope drops the link, which closes the pipe.
        }
        co_await set_daemon_connected(client, false);
        boost::asio::steady_timer pause(executor, std::chrono::milliseconds(backoff_ms));
        co_await pause.async_wait(as_tuple(use_awaitable));
        // Never reset: a connection that drops later waits what was reached.
        backoff_ms = std::min(backoff_ms * 3 / 2, MAX_BACKOFF_MS);
    }
}

} // namespace zuvo::shell
