/*
 * Serves the page's http commands. invoke reads each command's JSON arguments, checks the address
 * and headers against the scope, and spawns the work as a coroutine on the request's own strand. A
 * one-shot fetch races the whole exchange against the entry's alarm. fetch_send answers with the
 * head and leaves the response in the OpenRequests table under the page's rid, where each
 * fetch_read_body takes one chunk in a further race. fetch_cancel takes the entry out of the
 * table; then, on the entry's strand, it marks the entry cancelled and rings the alarm, so any
 * pending wait ends.
 */
#include "appshell/plugins/http/http_plugin.hpp"

#include "appshell/core/task_runtime.hpp"
#include "appshell/plugins/http/fetch_admission.hpp"
#include "appshell/plugins/http/fetch_answer.hpp"
#include "appshell/plugins/http/fetch_args.hpp"
#include "appshell/plugins/http/open_requests.hpp"
#include "common/http/client.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <cstdio>
#include <exception>
#include <fmt/format.h>
#include <fmt/ranges.h>

namespace appshell {
namespace {

namespace asio = boost::asio;
namespace http = zuvo::http;
using namespace asio::experimental::awaitable_operators;
using namespace std::chrono_literals;

// The whole body of a one-shot fetch is held in memory: larger ones are refused.
constexpr std::size_t max_body = 16 * 1024 * 1024;
constexpr auto connect_timeout = 30s;
constexpr std::string_view cancelled_text = "request cancelled";

// The rejection a request gets when its alarm wins the race and no cancel came; the url is the
// admitted address, copied before the request was moved into the client.
std::string timed_out_text(std::string_view url) {
    return fmt::format("error sending request for url ({}): operation timed out", url);
}

// The plugin and every spawned task hold this through a shared_ptr, so a task that is still
// running keeps the client, the scope and the table alive.
struct HttpState {
    HttpState(HttpScope s, HttpPluginOptions o)
        : scope(std::move(s)), options(o),
          client(http::Client::create({.connect_timeout = connect_timeout})) {}

    // The page's own time-out, else the plugin's bound: no request waits for ever.
    std::chrono::milliseconds bound(const FetchArgs& args) const {
        return args.timeout.value_or(options.default_timeout);
    }

    HttpScope scope;
    HttpPluginOptions options;
    // Holds the error when the client could not be created; invoke then rejects every command with
    // its text before it reads any argument.
    std::expected<http::Client, http::HttpError> client;
    OpenRequests requests{};
};

void spawn_on(asio::strand<asio::any_io_executor> strand, asio::awaitable<void> task) {
    // Any exception out of a task ends the program after one line on stderr; every path that ends
    // normally in run_fetch, run_send and run_read has already answered the page.
    asio::co_spawn(strand, std::move(task), [](std::exception_ptr error) {
        if (error) {
            std::fputs("http plugin task ended with an exception\n", stderr);
            std::terminate();
        }
    });
}

// Sends the request, reads the whole body up to max_body bytes and formats both with fetch_answer.
// A failure at either step becomes its display text, so the caller only passes the outcome on.
asio::awaitable<std::expected<std::string, std::string>> exchange(http::Client client,
                                                                  http::Request request) {
    auto response = co_await client.send(std::move(request));
    if (!response) {
        co_return std::unexpected(response.error().display());
    }
    auto body = co_await response->read_all(max_body);
    if (!body) {
        co_return std::unexpected(body.error().display());
    }
    co_return fetch_answer(*response, *body);
}

void answer(const Responder& responder, const std::expected<std::string, std::string>& outcome) {
    if (outcome) {
        responder.resolve(*outcome);
    } else {
        responder.reject(outcome.error());
    }
}

// The entry's alarm rings at the request's bound or when fetch_cancel ends it; `rid` is
// the page's number for it, when it gave one.
asio::awaitable<void> run_fetch(std::shared_ptr<HttpState> state, std::optional<std::uint64_t> rid,
                                std::shared_ptr<OpenRequest> entry, FetchArgs args,
                                Responder responder) {
    // A cancel that reached the strand before this task began skips the send and falls through to
    // the rejection below.
    if (!entry->cancelled) {
        // The constructor set the alarm to the latest time point; here it gets the request's
        // bound, either the page's timeoutMs or default_timeout.
        entry->alarm.expires_after(state->bound(args));
        std::string url = args.request.url;
        auto exchanged = exchange(*state->client, std::move(args.request));
        auto rang = entry->alarm.async_wait(asio::as_tuple(asio::use_awaitable));
        // The || of awaitable_operators takes the first to finish and cancels the other; index 0
        // is the exchange, 1 the alarm. as_tuple lets a wait aborted by cancel() complete with its
        // error code instead of throwing.
        auto winner = co_await (std::move(exchanged) || std::move(rang));
        // A cancel can run on the strand while the race is pending. Checking the flag again makes
        // a cancelled request answer "request cancelled" below, even when the exchange finished
        // first.
        if (winner.index() == 0 && !entry->cancelled) {
            answer(responder, std::get<0>(winner));
        } else if (!entry->cancelled) {
            responder.reject(timed_out_text(url));
        }
    }
    if (entry->cancelled) {
        responder.reject(std::string(cancelled_text));
    }
    // Only an entry opened under a rid is in the table. close compares the entry, so an entry that
    // a later command opened under the same rid stays.
    if (rid) {
        state->requests.close(*rid, entry);
    }
}

asio::awaitable<void> run_send(std::shared_ptr<HttpState> state, std::uint64_t rid,
                               std::shared_ptr<OpenRequest> entry, FetchArgs args,
                               Responder responder) {
    if (entry->cancelled) {
        responder.reject(std::string(cancelled_text));
        co_return;
    }
    // Bounds the wait for the head with the page's timeoutMs or the default.
    entry->alarm.expires_after(state->bound(args));
    std::string url = args.request.url;
    auto sent = state->client->send(std::move(args.request));
    auto rang = entry->alarm.async_wait(asio::as_tuple(asio::use_awaitable));
    auto winner = co_await (std::move(sent) || std::move(rang));
    // On a time-out or a cancel the entry leaves the table before the answer, which frees the rid;
    // the text depends on the cancel flag.
    if (winner.index() == 1 || entry->cancelled) {
        state->requests.close(rid, entry);
        responder.reject(entry->cancelled ? std::string(cancelled_text) : timed_out_text(url));
        co_return;
    }
    auto& response = std::get<0>(winner);
    if (!response) {
        state->requests.close(rid, entry);
        responder.reject(response.error().display());
        co_return;
    }
    // The head answer is built before the response moves into the entry. The entry stays in the
    // table, so fetch_read_body can find it by rid.
    std::string head = head_answer(rid, *response);
    entry->response = std::move(*response);
    responder.resolve(std::move(head));
}

asio::awaitable<void> run_read(std::shared_ptr<HttpState> state, std::uint64_t rid,
                               std::shared_ptr<OpenRequest> entry, Responder responder) {
    if (entry->cancelled) {
        responder.reject(std::string(cancelled_text));
        co_return;
    }
    // The entry is in the table from the moment open runs, so a read can arrive before run_send
    // has stored the response.
    if (!entry->response) {
        responder.reject(fmt::format("the response to request {} has not arrived yet", rid));
        co_return;
    }
    // One read at a time: the flag is set before the suspension, and every task of this entry runs
    // on the same strand, so a second read sees it.
    if (entry->reading) {
        responder.reject(fmt::format("a body read of request {} is already waiting", rid));
        co_return;
    }
    entry->reading = true;
    auto piece = entry->response->next_chunk();
    auto rang = entry->alarm.async_wait(asio::as_tuple(asio::use_awaitable));
    auto winner = co_await (std::move(piece) || std::move(rang));
    // Cleared whatever the outcome, so the next read is accepted and cancel() may drop the stored
    // response.
    entry->reading = false;
    if (winner.index() == 1 || entry->cancelled) {
        state->requests.close(rid, entry);
        responder.reject(entry->cancelled
                             ? std::string(cancelled_text)
                             : std::string("request or response body error: operation timed out"));
        co_return;
    }
    auto& chunk = std::get<0>(winner);
    if (!chunk) {
        state->requests.close(rid, entry);
        responder.reject(chunk.error().display());
        co_return;
    }
    // An empty chunk ends the request's life in the table. The empty chunk is still answered, so
    // the page sees the end of the body.
    if (chunk->empty()) {
        state->requests.close(rid, entry);
    }
    responder.resolve(chunk_answer(*chunk));
}

// Ends the request at whatever stage it is; a wait in progress answers "request cancelled".
void cancel(const std::shared_ptr<OpenRequest>& entry) {
    // Posted so that the flags, the alarm and the response are touched only on the entry's strand.
    // The response is dropped only when no read is waiting on it; a waiting read is ended by the
    // alarm instead and answers "request cancelled".
    asio::post(entry->strand, [entry] {
        entry->cancelled = true;
        entry->alarm.cancel();
        if (!entry->reading && entry->response) {
            entry->response->drop();
        }
    });
}

class HttpPlugin final : public Plugin {
  public:
    HttpPlugin(HttpScope scope, HttpPluginOptions options)
        : state_(std::make_shared<HttpState>(std::move(scope), options)) {}

    std::string name() const override { return "http"; }

    // Every command first needs a client; then the command name picks the handler, and
    // fetch_cancel and fetch_cancel_body share one.
    void invoke(std::string_view command, Invocation invocation, const AppHandle&) override {
        const Responder& responder = invocation.responder;
        if (!state_->client) {
            responder.reject(state_->client.error().display());
            return;
        }
        const CommandArguments args(std::string(command), invocation.payload);
        if (command == "fetch") {
            fetch(args, responder);
        } else if (command == "fetch_send") {
            send(args, responder);
        } else if (command == "fetch_read_body") {
            read_body(args, responder);
        } else if (command == "fetch_cancel" || command == "fetch_cancel_body") {
            cancel_request(args, responder);
        } else {
            responder.reject(fmt::format("plugin:http|{} is not supported", command));
        }
    }

  private:
    // Checks the address against the scope and the headers; says which headers stay behind.
    std::expected<FetchArgs, std::string> admitted(FetchArgs args) const {
        auto admitted = admit_fetch(state_->scope, std::move(args));
        if (!admitted) {
            return std::unexpected(std::move(admitted.error()));
        }
        if (!admitted->dropped_headers.empty()) {
            // Names only: the values may be credentials.
            fmt::print(stderr, "warning: http plugin: sent without {}, which a page may not set\n",
                       fmt::join(admitted->dropped_headers, ", "));
        }
        return std::move(admitted->args);
    }

    // With a `rid` the page can end the request with fetch_cancel, as a streamed one.
    void fetch(const CommandArguments& arguments, const Responder& responder) {
        auto read = read_fetch_args(arguments);
        if (!read) {
            responder.reject(read.error());
            return;
        }
        // Here rid is optional: an absent rid gives an empty optional, while one that does not
        // read as an unsigned 64-bit number rejects the call.
        auto id = arguments.read_optional("rid", zuvo::json::UnsignedReader<std::uint64_t>{});
        if (!id) {
            responder.reject(id.error());
            return;
        }
        auto args = admitted(std::move(*read));
        if (!args) {
            responder.reject(args.error());
            return;
        }
        // With a rid, the entry goes into the table, which refuses a taken id or a 65th open
        // request. Without one, the entry stands alone: fetch_cancel cannot reach it and run_fetch
        // never closes it.
        auto entry = *id ? state_->requests.open(**id, task_runtime().executor())
                         : std::make_shared<OpenRequest>(task_runtime().executor());
        if (!entry) {
            responder.reject(entry.error());
            return;
        }
        // The strand is copied first because the entry is moved into run_fetch's arguments.
        auto strand = (*entry)->strand;
        spawn_on(strand, run_fetch(state_, *id, std::move(*entry), std::move(*args), responder));
    }

    void send(const CommandArguments& arguments, const Responder& responder) {
        auto read = read_fetch_args(arguments);
        if (!read) {
            responder.reject(read.error());
            return;
        }
        // A streamed request needs a rid, since the later reads and cancels find it only by that
        // id.
        auto id = arguments.u64("rid");
        if (!id) {
            responder.reject(id.error());
            return;
        }
        auto args = admitted(std::move(*read));
        if (!args) {
            responder.reject(args.error());
            return;
        }
        std::uint64_t rid = *id;
        // The arguments are read and admitted before the table is touched, so a refused request
        // takes up no slot.
        auto entry = state_->requests.open(rid, task_runtime().executor());
        if (!entry) {
            responder.reject(entry.error());
            return;
        }
        auto strand = (*entry)->strand;
        spawn_on(strand, run_send(state_, rid, std::move(*entry), std::move(*args), responder));
    }

    void read_body(const CommandArguments& arguments, const Responder& responder) {
        auto rid = arguments.u64("rid");
        if (!rid) {
            responder.reject(rid.error());
            return;
        }
        // find leaves the entry in the table; run_read or run_send closes it when the body ends,
        // fails, times out or is cancelled.
        auto entry = state_->requests.find(*rid);
        if (!entry) {
            responder.reject(fmt::format("no open request with id {}", *rid));
            return;
        }
        auto strand = entry->strand;
        spawn_on(strand, run_read(state_, *rid, std::move(entry), responder));
    }

    // Cancelling an id that already ended (or never began) is harmless: the page's abort may
    // come after the last chunk.
    void cancel_request(const CommandArguments& arguments, const Responder& responder) {
        auto rid = arguments.u64("rid");
        if (!rid) {
            responder.reject(rid.error());
            return;
        }
        // The entry leaves the table under the mutex at once, so later reads of this rid find
        // nothing; the cancel itself runs afterwards on the entry's strand. The page gets null
        // whether or not the id was open.
        if (auto entry = state_->requests.close(*rid)) {
            cancel(entry);
        }
        responder.resolve("null");
    }

    std::shared_ptr<HttpState> state_;
};

} // namespace

std::unique_ptr<Plugin> make_http_plugin(HttpScope scope, HttpPluginOptions options) {
    return std::make_unique<HttpPlugin>(std::move(scope), options);
}

} // namespace appshell
