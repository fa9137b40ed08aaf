#include "tools/fake-account-service/fake_account_service.hpp"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <chrono>
#include <fmt/chrono.h>
#include <fmt/format.h>

namespace zuvo::fake_account {

namespace json = boost::json;
using test_http::Exchange;
using test_http::Response;

namespace {

// Its length is cut from request paths, so "/api/infos" becomes "/infos", the form that fault
// paths and `book_.answer` receive.
constexpr std::string_view api_prefix = "/api";
// The trailing slash keeps command names free of a leading slash: "/control/requests/clear" gives
// "requests/clear".
constexpr std::string_view control_prefix = "/control/";

Response json_answer(int status, const json::value& body) {
    return {.status = status,
            .headers = {{"Content-Type", "application/json"}},
            .body = json::serialize(body)};
}

Response refusal(int status, std::string_view error) {
    return json_answer(status, json::object{{"error", error}});
}

// "ok" is set after the caller's keys, so it is always true even if `extra` already held an "ok"
// key.
Response ok(json::object extra = {}) {
    extra["ok"] = true;
    return json_answer(200, extra);
}

Response html(int status, std::string body) {
    return {.status = status,
            .headers = {{"Content-Type", "text/html; charset=utf-8"}},
            .body = std::move(body)};
}

// The request's body as a JSON object; an empty body counts as {}.
std::expected<json::object, std::string> object_body(const test_http::Request& request) {
    // An empty body reads as {}, so commands without parameters, such as GET "/control/requests",
    // need no body.
    if (request.body.empty()) {
        return json::object{};
    }
    boost::system::error_code error;
    // Parsing with an error code instead of exceptions turns malformed input into a 400 message.
    auto value = json::parse(request.body, error);
    if (error) {
        return std::unexpected(fmt::format("The body is not JSON: {}", error.message()));
    }
    if (!value.is_object()) {
        return std::unexpected("The body must be a JSON object");
    }
    return std::move(value.as_object());
}

std::optional<std::string_view> bearer_token(const test_http::Request& request) {
    constexpr std::string_view scheme = "Bearer ";
    auto header = request.header("authorization");
    // A missing header, a scheme other than exactly "Bearer " (case-sensitive), or "Bearer " with
    // nothing after it all count as no token.
    if (!header || !header->starts_with(scheme) || header->size() == scheme.size()) {
        return std::nullopt;
    }
    return header->substr(scheme.size());
}

json::object default_location() {
    return {{"ip", "203.0.113.24"}, {"country", "DE"}, {"city", "Frankfurt"}, {"isp", "Fake ISP"}};
}

// `api` calls this only for the status, non_json, empty and oversized kinds, so the default branch
// serves oversized.
Response fault_answer(const Fault& fault) {
    switch (fault.kind) {
    case Fault::Kind::status:
        // With `json` false, the error text goes out as a plain-text body.
        return fault.json ? refusal(fault.status, fault.error)
                          : Response{.status = fault.status,
                                     .headers = {{"Content-Type", "text/plain"}},
                                     .body = fault.error};
    case Fault::Kind::non_json:
        return html(fault.status, "<html><body><h1>Bad Gateway</h1></body></html>");
    case Fault::Kind::empty:
        return {.status = fault.status, .headers = {}, .body = {}};
    default: {
        // oversized: one JSON object of the asked size.
        const std::string frame = R"({"pad":""})";
        std::string body = R"({"pad":")";
        // The frame is 10 bytes, so the body is exactly `bytes` long: the 17 MiB default pads with
        // 17 MiB minus 10 'x's. Requests of 10 bytes or fewer still get the bare 10-byte frame.
        body.append(fault.bytes > frame.size() ? fault.bytes - frame.size() : 0, 'x');
        body += "\"}";
        // Always 200; the fault's status is ignored for this kind.
        return {.status = 200, .headers = {{"Content-Type", "application/json"}}, .body = body};
    }
    }
}

// The service's own time in the form of an HTTP Date header, as every server with a
// clock sends it: the page measures a connect code's lifetime against it.
std::string http_date(std::chrono::system_clock::time_point time) {
    // A std::tm in UTC: fmt would write a time_point in the local zone.
    return fmt::format("{:%a, %d %b %Y %H:%M:%S} GMT",
                       fmt::gmtime(std::chrono::system_clock::to_time_t(time)));
}

// Every answer is stamped with the time it is sent, after the handler has released the lock.
asio::awaitable<void> send(Exchange& exchange, Response response) {
    response.headers.push_back({"Date", http_date(std::chrono::system_clock::now())});
    // A failed write, such as to a client that has gone, is not reported.
    bool sent = co_await exchange.respond(std::move(response));
    (void)sent;
}

// With a hold, sleeps once and then closes. Without one, it sleeps an hour at a time in an endless
// loop, so `close` is reached only when a hold was given.
asio::awaitable<void> stall(Exchange& exchange, std::optional<std::chrono::milliseconds> hold) {
    if (hold) {
        co_await exchange.sleep(*hold);
    } else {
        for (;;) {
            co_await exchange.sleep(std::chrono::hours(1));
        }
    }
    exchange.close();
}

} // namespace

// `server_` is declared last, so it is built after all the state its handlers use and destroyed
// before that state.
FakeAccountService::FakeAccountService(Options options)
    : options_(options), book_({.connect_code_lifetime = options.connect_code_lifetime}),
      lookup_{.status = 200, .location = default_location()},
      server_({.address = "127.0.0.1", .port = options.port}) {
    // Any method is routed here; `api` itself refuses everything but POST with 405.
    server_.route("*", std::string(api_prefix) + "/*",
                  [this](Exchange& exchange) { return api(exchange); });
    server_.route("GET", "/updates/*", [this](Exchange& exchange) { return updates(exchange); });
    server_.route("GET", "/products", [this](Exchange& exchange) { return products(exchange); });
    server_.route("GET", "/geoip", [this](Exchange& exchange) { return geoip(exchange); });
    // Commands do not check the method; GET and POST reach the same `command`.
    server_.route("*", std::string(control_prefix) + "*",
                  [this](Exchange& exchange) { return control(exchange); });
}

// The caller must hold `mutex_`; only whether a bearer token was present is kept, not its value.
void FakeAccountService::log(const test_http::Request& request, std::string reason) {
    log_.push_back({.method = request.method,
                    .path = request.path,
                    .token = bearer_token(request).has_value(),
                    .reason = std::move(reason)});
}

asio::awaitable<void> FakeAccountService::api(Exchange& exchange) {
    const auto& request = exchange.request();
    const std::string path = request.path.substr(api_prefix.size());
    // Parsed outside the lock; the result is used only under it.
    auto body = object_body(request);
    std::optional<Fault> fault;
    Response answer;
    {
        std::lock_guard lock(mutex_);
        // A reason is logged only when the body parsed and carries a string "reason".
        const auto* reason = body ? body->if_contains("reason") : nullptr;
        log(request, reason != nullptr && reason->is_string() ? std::string(reason->as_string())
                                                              : std::string());
        // The fault is taken before the method and body checks, so a refused request also uses up
        // one of its `times`.
        fault = faults_.take(path);
        // Shape faults change what the book puts in its answer instead of replacing it. Since
        // `take` yields one fault, at most one shape applies per request.
        InfoShape shape;
        if (fault && fault->kind == Fault::Kind::invalid_email) {
            shape.invalid_email = true;
        } else if (fault && fault->kind == Fault::Kind::unknown_keys) {
            shape.unknown_keys = true;
        } else if (fault && fault->kind == Fault::Kind::deep_tree) {
            shape.tree_depth = fault->depth;
        }
        // The method is checked first, so a GET with broken JSON gets 405, not 400.
        if (request.method != "POST") {
            answer = refusal(405, "Method not allowed");
        } else if (!body) {
            answer = refusal(400, body.error());
        } else {
            auto reply = book_.answer(path, *body, bearer_token(request), shape);
            answer = json_answer(reply.status, reply.body);
        }
    }
    // The stall runs after the lock is released, so other requests proceed meanwhile. The answer
    // built above is dropped, though `book_.answer` has already run.
    if (fault && fault->kind == Fault::Kind::stall) {
        co_await stall(exchange, fault->stall);
        co_return;
    }
    // These are exactly the kinds `fault_answer` builds. The shape kinds fall through with the
    // book's own answer.
    const bool replaces =
        fault && (fault->kind == Fault::Kind::status || fault->kind == Fault::Kind::non_json ||
                  fault->kind == Fault::Kind::empty || fault->kind == Fault::Kind::oversized);
    Response sent = replaces ? fault_answer(*fault) : std::move(answer);
    co_await send(exchange, std::move(sent));
}

asio::awaitable<void> FakeAccountService::updates(Exchange& exchange) {
    Response answer;
    {
        std::lock_guard lock(mutex_);
        log(exchange.request());
        const auto& info = update_info_;
        // non_json is checked first, so it wins over 204 and error statuses alike.
        if (info.non_json) {
            answer = html(info.status, "<html><body>Update information</body></html>");
        } else if (info.status == 204) {
            answer = {.status = 204, .headers = {}, .body = {}};
        } else if (info.status < 200 || info.status > 299) {
            answer = refusal(info.status, "No update information");
        } else {
            answer = json_answer(info.status, json::object{{"mandatory", info.mandatory}});
        }
    }
    co_await send(exchange, std::move(answer));
}

asio::awaitable<void> FakeAccountService::products(Exchange& exchange) {
    {
        std::lock_guard lock(mutex_);
        log(exchange.request());
    }
    Response page = html(200, "<!doctype html><html><head><title>Products</title></head>"
                              "<body><h1>Premium</h1></body></html>");
    co_await send(exchange, std::move(page));
}

asio::awaitable<void> FakeAccountService::geoip(Exchange& exchange) {
    Response answer;
    {
        std::lock_guard lock(mutex_);
        log(exchange.request());
        // Any status but 200, including other 2xx codes, answers with an error body.
        answer = lookup_.status == 200 ? json_answer(200, lookup_.location)
                                       : refusal(lookup_.status, "Lookup failed");
    }
    co_await send(exchange, std::move(answer));
}

asio::awaitable<void> FakeAccountService::control(Exchange& exchange) {
    const auto& request = exchange.request();
    // A body that is not a JSON object gets 400 without touching the state. Control requests are
    // never added to the log.
    auto form = object_body(request);
    Response answer;
    if (!form) {
        answer = refusal(400, form.error());
    } else {
        std::lock_guard lock(mutex_);
        answer = command(request.path.substr(control_prefix.size()), *form);
    }
    co_await send(exchange, std::move(answer));
}

// The caller holds `mutex_`. Names must match exactly. Values that are missing or of the wrong
// type read as "" through `text` and false through `flag`.
Response FakeAccountService::command(const std::string& name, const json::object& form) {
    const auto text = [&](const char* key) -> std::string {
        const auto* value = form.if_contains(key);
        return value != nullptr && value->is_string() ? std::string(value->as_string()) : "";
    };
    const auto flag = [&](const char* key) {
        const auto* value = form.if_contains(key);
        // False unless the value is literally the JSON boolean true.
        return value != nullptr && value->is_bool() && value->as_bool();
    };
    if (name == "requests") {
        json::array list;
        // Entries come out in the order they were logged, oldest first.
        for (const auto& entry : log_) {
            json::object item{
                {"method", entry.method}, {"path", entry.path}, {"token", entry.token}};
            // The "reason" key is left out when none was logged.
            if (!entry.reason.empty()) {
                item["reason"] = entry.reason;
            }
            list.push_back(std::move(item));
        }
        return ok({{"requests", std::move(list)}});
    }
    if (name == "requests/clear") {
        log_.clear();
        return ok();
    }
    if (name == "fault") {
        auto fault = parse_fault(form);
        if (!fault) {
            return refusal(400, fault.error());
        }
        faults_.add(std::move(*fault));
        // "pending" counts queued faults, not remaining uses: one fault with times 3 counts as 1.
        return ok({{"pending", faults_.pending()}});
    }
    if (name == "faults/clear") {
        faults_.clear();
        return ok();
    }
    if (name == "account") {
        auto login = book_.add_account(text("email"), text("password"), flag("premium"));
        return login ? ok({{"login", *login}})
                     : refusal(400, "\"email\" must be a new, valid e-mail address");
    }
    if (name == "premium") {
        return book_.set_premium(text("who"), flag("premium"))
                   ? ok()
                   : refusal(404, "No account with that e-mail address or login code");
    }
    if (name == "accounts") {
        return ok({{"accounts", book_.accounts()}});
    }
    if (name == "reset-token") {
        auto token = book_.reset_token_for(text("email"));
        return token ? ok({{"token", *token}}) : refusal(404, "No reset token for that address");
    }
    if (name == "connect-codes") {
        return ok({{"codes", book_.connect_codes()}});
    }
    if (name == "connect-code") {
        return book_.mark_connect_code(text("code"), text("status"))
                   ? ok()
                   : refusal(400, "Unknown code, or a status other than paid, expired, "
                                  "invalid or pending");
    }
    if (name == "update-info") {
        const auto* status = form.if_contains("status");
        // Replaced as a whole, so fields left out of the form return to their defaults. "status"
        // counts only as a JSON integer (204.0 gives 200) and is passed on without a range check.
        update_info_ = {.status = status != nullptr && status->is_int64()
                                      ? static_cast<int>(status->as_int64())
                                      : 200,
                        .mandatory = flag("mandatory"),
                        .non_json = flag("nonJson")};
        return ok();
    }
    if (name == "geoip") {
        const auto* status = form.if_contains("status");
        const auto* location = form.if_contains("location");
        // Replaced as a whole; a missing or non-object "location" restores the default location.
        lookup_ = {.status = status != nullptr && status->is_int64()
                                 ? static_cast<int>(status->as_int64())
                                 : 200,
                   .location = location != nullptr && location->is_object() ? location->as_object()
                                                                            : default_location()};
        return ok();
    }
    if (name == "reset") {
        reset();
        return ok();
    }
    // Anything else, including an empty name from "/control/", gets 404.
    return refusal(404, fmt::format("Unknown control command \"{}\"", name));
}

// The book is rebuilt from `options_`, so the configured connect code lifetime survives a reset;
// the server and its port are untouched.
void FakeAccountService::reset() {
    book_ = AccountBook({.connect_code_lifetime = options_.connect_code_lifetime});
    faults_.clear();
    log_.clear();
    update_info_ = {};
    lookup_ = {.status = 200, .location = default_location()};
}

} // namespace zuvo::fake_account
