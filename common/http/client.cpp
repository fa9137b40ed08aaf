/*
 * Creates a client by starting its engine, and sends a request by building its transfer on the
 * caller's side, then handing that transfer to the network thread and awaiting the head result
 * there.
 */
#include "common/http/client.hpp"

#include "common/http/detail/operation.hpp"

namespace zuvo::http {

using detail::Completion;
using detail::Transfer;

std::expected<Client, HttpError> Client::create(ClientOptions options) {
    auto engine = detail::Engine::create();
    if (!engine) {
        return std::unexpected(engine.error());
    }
    return Client(std::move(*engine), std::move(options));
}

Client::Client(std::shared_ptr<detail::Engine> engine, ClientOptions options)
    : engine_(std::move(engine)),
      options_(std::make_shared<const ClientOptions>(std::move(options))) {}

boost::asio::awaitable<std::expected<Response, HttpError>>
Client::send(Request request, std::optional<std::chrono::milliseconds> timeout) const {
    // The deadline is fixed before the transfer is built, so the time spent building it counts
    // against the time-out.
    const auto deadline = detail::deadline_after(timeout);
    // A copy of the shared engine, because the operation takes ownership of one and `send` is
    // const.
    auto engine = engine_;
    auto transfer = Transfer::create(*engine, *options_, std::move(request));
    if (!transfer) {
        co_return std::unexpected(transfer.error());
    }
    // The hook receives the transfer, an operation id and the completion for the head. It asks the
    // transfer to fill that completion no later than the deadline captured here.
    auto start = [deadline](Transfer& transfer, std::uint64_t id,
                            Completion<Transfer::HeadResult> completion) {
        transfer.await_head(id, std::move(completion), deadline);
    };
    auto operation = detail::on_network_thread<Transfer::HeadResult>(
        std::move(engine), std::move(*transfer), std::move(start));
    // Awaited as a statement of its own, as the client header's note for g++ 12 asks.
    auto response = co_await std::move(operation);
    co_return response;
}

} // namespace zuvo::http
