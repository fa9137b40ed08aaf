/*
 * Wraps each daemon command in a coroutine that sends it through the client and checks the reply.
 * Two private helpers hold the checks: get unwraps the response data a getter expects, and set
 * accepts any Ok. The public getters then pull the one field they return out of that data. A
 * transport failure, a daemon refusal and a mismatched reply all reach the caller the same way, as
 * text in std::expected.
 */
#include "shell/src/vpn_client/daemon_requests.hpp"

#include <utility>
#include <variant>

namespace zuvo::shell {

namespace {

using transport::DaemonCommand;
using transport::DaemonResponse;
using transport::ResponseData;

// The getter rule: `Ok` carrying `Data`, else the refusal's or the client's
// text, else "Unexpected response".
template <class Data> Request<Data> get(Client client, DaemonCommand command) {
    // Client and command are taken by value and moved on: a coroutine keeps its parameters in its
    // frame, so nothing borrowed from the caller has to outlive the suspension.
    auto reply = co_await send_command(std::move(client), std::move(command));
    if (!reply) {
        co_return std::unexpected(std::move(reply.error()));
    }
    // A refusal is checked before any data; its message is passed on as is, so the caller sees the
    // daemon's own wording.
    if (auto* refused = std::get_if<DaemonResponse::Err>(&reply->value)) {
        co_return std::unexpected(std::move(refused->message));
    }
    // Past the Err check the reply is taken as Ok; std::get throws bad_variant_access if it holds
    // anything else.
    auto& ok = std::get<DaemonResponse::Ok>(reply->value);
    // An Ok with no data, or with data of another kind, falls through to the generic error rather
    // than yielding a default-made value.
    if (ok.data) {
        if (auto* data = std::get_if<Data>(&ok.data->value)) {
            co_return std::move(*data);
        }
    }
    co_return std::unexpected("Unexpected response");
}

// The setter rule, which the three actions share: any `Ok` is success, with or
// without data; a refusal fails with the daemon's text.
Request<void> set(Client client, DaemonCommand command) {
    auto reply = co_await send_command(std::move(client), std::move(command));
    if (!reply) {
        co_return std::unexpected(std::move(reply.error()));
    }
    if (auto* refused = std::get_if<DaemonResponse::Err>(&reply->value)) {
        co_return std::unexpected(std::move(refused->message));
    }
    // Success carries nothing: any data an Ok brings is ignored.
    co_return DaemonResult<void>{};
}

} // namespace

Request<transport::DaemonStatus> request_status(Client client) {
    DaemonCommand command{DaemonCommand::GetStatus{}};
    // The Status data only wraps the DaemonStatus; it is unwrapped after the shared check, so
    // every error passes through unchanged.
    auto status = co_await get<ResponseData::Status>(std::move(client), std::move(command));
    if (!status) {
        co_return std::unexpected(std::move(status.error()));
    }
    co_return std::move(status->status);
}

Request<ResponseData::Keypair> request_keypair(Client client) {
    // Returned without co_await: the Keypair data itself is the result, so get's coroutine is
    // handed back as is and this function is not a coroutine of its own.
    return get<ResponseData::Keypair>(std::move(client),
                                      DaemonCommand{DaemonCommand::GenerateKeypair{}});
}

Request<std::string> request_public_key(Client client) {
    DaemonCommand command{DaemonCommand::GetPublicKey{}};
    auto key = co_await get<ResponseData::PublicKey>(std::move(client), std::move(command));
    if (!key) {
        co_return std::unexpected(std::move(key.error()));
    }
    co_return std::move(key->key);
}

Request<transport::DaemonLogList> request_logs(Client client, std::uint32_t count) {
    // count goes into the command as given; no bound is checked here.
    DaemonCommand command{DaemonCommand::GetLogs{count}};
    auto logs = co_await get<ResponseData::Logs>(std::move(client), std::move(command));
    if (!logs) {
        co_return std::unexpected(std::move(logs.error()));
    }
    co_return std::move(logs->entries);
}

Request<transport::DnsFilters> request_dns_filters(Client client) {
    DaemonCommand command{DaemonCommand::GetDnsFilters{}};
    auto filters = co_await get<ResponseData::DnsFilters>(std::move(client), std::move(command));
    if (!filters) {
        co_return std::unexpected(std::move(filters.error()));
    }
    co_return filters->filters;
}

Request<bool> request_allow_local_network(Client client) {
    DaemonCommand command{DaemonCommand::GetAllowLocalNetwork{}};
    auto allow =
        co_await get<ResponseData::AllowLocalNetwork>(std::move(client), std::move(command));
    if (!allow) {
        co_return std::unexpected(std::move(allow.error()));
    }
    co_return allow->allow;
}

Request<std::string> request_version(Client client) {
    DaemonCommand command{DaemonCommand::GetVersion{}};
    auto version = co_await get<ResponseData::Version>(std::move(client), std::move(command));
    if (!version) {
        co_return std::unexpected(std::move(version.error()));
    }
    co_return std::move(version->version);
}

Request<void> request_set_dns_filters(Client client, transport::DnsFilters filters) {
    // The setters and actions build their command before the call and return set's coroutine
    // directly, so the command lives in set's frame, not in this function.
    return set(std::move(client), DaemonCommand{DaemonCommand::SetDnsFilters{filters}});
}

Request<void> request_set_allow_local_network(Client client, bool allow) {
    return set(std::move(client), DaemonCommand{DaemonCommand::SetAllowLocalNetwork{allow}});
}

Request<void> request_set_crash_reporting(Client client, bool enabled) {
    return set(std::move(client), DaemonCommand{DaemonCommand::SetCrashReporting{enabled}});
}

// The actions do not look at the reply's data, but a refusal is a failure: a
// configuration the daemon rejected, or a connect it refused, must not be
// reported to the page as done.
Request<void> request_connect(Client client) {
    return set(std::move(client), DaemonCommand{DaemonCommand::Connect{}});
}

Request<void> request_disconnect(Client client) {
    return set(std::move(client), DaemonCommand{DaemonCommand::Disconnect{}});
}

Request<void> request_set_config(Client client, transport::VpnConfig config) {
    return set(std::move(client), DaemonCommand{DaemonCommand::SetConfig{std::move(config)}});
}

} // namespace zuvo::shell
