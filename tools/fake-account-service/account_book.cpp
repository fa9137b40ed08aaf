/*
 * Holds the fake service's state in memory and answers its API endpoints from it. answer()
 * resolves the bearer token to an account index, sends the public endpoints straight to their
 * handlers and lets the account endpoints run only with a known caller. Each handler reads its
 * body through Fields, which keeps the first fault as a 400, before it touches any state. Accounts
 * live in a vector that only grows, while tokens, devices and reset tokens map strings to indexes
 * in it; connect codes carry a mark that the control side sets and status_of turns into what
 * clients see.
 */
#include "tools/fake-account-service/account_book.hpp"

#include "common/util/rfc3339.hpp"
#include "tools/fake-account-service/sample_servers.hpp"

#include <algorithm>
#include <expected>
#include <fmt/format.h>

namespace zuvo::fake_account {

namespace json = boost::json;

namespace {

constexpr std::string_view digits = "0123456789";
// A login code never starts with 0: the page takes such digits for neither a code nor an address.
constexpr std::string_view leading_digits = "123456789";
constexpr std::string_view hex_digits = "0123456789abcdef";
constexpr std::string_view code_letters = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
// Applies only to passwords being set (reset, change, register), not to login.
constexpr std::size_t min_password = 8;
// Caps "reason" and the device "name", counted in UTF-16 units.
constexpr std::size_t max_text = 100;

ApiAnswer refuse(int status, std::string_view error) {
    return {.status = status, .body = {{"error", error}}};
}

ApiAnswer unauthenticated() {
    return refuse(401, "Unauthenticated");
}

ApiAnswer message(std::string_view text) {
    return {.status = 200, .body = {{"message", text}}};
}

// What the schemas of the page count: UTF-16 code units.
std::size_t utf16_length(std::string_view utf8) {
    // Counts each byte that is not a continuation byte (10xxxxxx) as one unit, and a four-byte
    // lead (0xF0 and up) as two for its surrogate pair: "é" (C3 A9) gives 1, an emoji F0 9F 98 80
    // gives 2.
    std::size_t units = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        if ((byte & 0xC0) != 0x80) {
            units += byte >= 0xF0 ? 2 : 1;
        }
    }
    return units;
}

bool is_space(char c) {
    // ASCII space plus tab, line feed, vertical tab, form feed and carriage return.
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Something "@" a domain of at least two dot-separated labels, without white space.
bool is_email(std::string_view text) {
    const auto at = text.find('@');
    if (at == 0 || at == std::string_view::npos || std::ranges::any_of(text, is_space)) {
        return false;
    }
    const auto domain = text.substr(at + 1);
    if (domain.find('@') != std::string_view::npos || domain.find('.') == std::string_view::npos) {
        return false;
    }
    return !domain.starts_with('.') && !domain.ends_with('.') &&
           domain.find("..") == std::string_view::npos;
}

// 42 characters of the base64 alphabet, then 2 of it or "=": 32 bytes in base64.
bool is_wireguard_key(std::string_view text) {
    const auto base64 = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               c == '+' || c == '/';
    };
    // Only the shape is checked, not what the characters decode to.
    return text.size() == 44 && std::all_of(text.begin(), text.begin() + 42, base64) &&
           std::all_of(text.begin() + 42, text.end(),
                       [&](char c) { return base64(c) || c == '='; });
}

// Reads the fields of one request body; the first fault is kept as the refusal.
class Fields {
  public:
    explicit Fields(const json::object& body) : body_(body) {}

    // On a value that is too short or too long the text is still returned with the fault recorded,
    // so callers read every field and then check error() once.
    std::string text(const char* key, std::size_t min = 0, std::size_t max = SIZE_MAX) {
        const auto* value = body_.if_contains(key);
        if (value == nullptr || !value->is_string()) {
            fail(fmt::format("\"{}\" must be a text", key));
            return {};
        }
        std::string read(value->as_string());
        const auto length = utf16_length(read);
        if (length < min) {
            fail(fmt::format("\"{}\" must have at least {} characters", key, min));
        } else if (length > max) {
            fail(fmt::format("\"{}\" must have at most {} characters", key, max));
        }
        return read;
    }

    std::string email(const char* key) {
        auto read = text(key);
        // The address form is judged only while no fault is recorded, so a missing or non-text
        // value keeps its own message.
        if (!error_ && !is_email(read)) {
            fail(fmt::format("\"{}\" must be a valid e-mail address", key));
        }
        return read;
    }

    // Reads from `from` rather than the body, so nested records such as "wireguard" can be checked
    // too.
    std::string key(const json::object& from, const char* name) {
        const auto* value = from.if_contains(name);
        if (value == nullptr || !value->is_string() || !is_wireguard_key(value->as_string())) {
            fail(fmt::format("\"{}\" must be a WireGuard key", name));
            return {};
        }
        return std::string(value->as_string());
    }

    // An absent key is no fault and gives nullptr; only a present value that is not an object
    // fails.
    const json::object* record(const char* key) {
        const auto* value = body_.if_contains(key);
        if (value != nullptr && !value->is_object()) {
            fail(fmt::format("\"{}\" must be a record", key));
            return nullptr;
        }
        return value == nullptr ? nullptr : &value->as_object();
    }

    const json::object& body() const { return body_; }
    const std::optional<ApiAnswer>& error() const { return error_; }

  private:
    void fail(std::string text) {
        // Later faults leave the first one in place.
        if (!error_) {
            error_ = refuse(400, text);
        }
    }

    const json::object& body_;
    std::optional<ApiAnswer> error_;
};

// Built from the clock on every call: started a day ago, next payment 365 days ahead, neither
// cancelled nor ended.
json::object premium_subscription() {
    const auto now = std::chrono::system_clock::now();
    return {{"status", "active"},
            {"date",
             {{"start", rfc3339_utc(now - std::chrono::hours(24))},
              {"next_payment", rfc3339_utc(now + std::chrono::hours(24 * 365))},
              {"cancelled", nullptr},
              {"end", nullptr}}},
            {"product", {{"slug", "premium"}, {"name", "Premium"}, {"connections", 5}}}};
}

} // namespace

// Seeded from std::random_device, so login codes, tokens and connect codes differ from run to run.
AccountBook::AccountBook(Options options) : options_(options), random_(std::random_device{}()) {}

ApiAnswer AccountBook::answer(std::string_view path, const json::object& body,
                              std::optional<std::string_view> token, const InfoShape& shape) {
    // Caller stays empty when no token is sent or the token is unknown.
    Caller caller;
    if (token) {
        if (auto found = tokens_.find(*token); found != tokens_.end()) {
            caller = found->second;
        }
    }
    // Only the endpoints that act for an account refuse a token they do not know.
    const bool stale = token && !caller;
    // An anonymous caller gets a null user here, but a stale token gets 401.
    if (path == "/infos") {
        return stale ? unauthenticated() : infos(body, caller, shape);
    }
    // These public endpoints ignore the token, even a stale one.
    if (path == "/devices/register") {
        return register_device(body);
    }
    if (path == "/auth/login") {
        return login(body);
    }
    if (path == "/forgot-password") {
        return forgot_password(body);
    }
    if (path == "/reset-password") {
        return reset_password(body);
    }
    if (path == "/connect-code/status") {
        return connect_code_status(body);
    }
    const bool needs_caller = path == "/auth/logout" || path == "/change-password" ||
                              path == "/auth/register" || path == "/connect-code/create" ||
                              path == "/connect-code/connect";
    // An unknown path answers 404 before any token check, so a bad token never turns it into 401.
    if (!needs_caller) {
        return refuse(404, "Not found");
    }
    if (!caller) {
        return unauthenticated();
    }
    // The token is known to be in tokens_, since caller was found through it.
    if (path == "/auth/logout") {
        return logout(*token);
    }
    if (path == "/change-password") {
        return change_password(body, *caller);
    }
    if (path == "/auth/register") {
        return register_email(body, *caller);
    }
    if (path == "/connect-code/create") {
        return create_connect_code(*caller);
    }
    // Only "/connect-code/connect" remains once the other caller paths are handled.
    return connect_with_code(body, *caller);
}

// The wireguard block is filled only when the request had a "wireguard" record with a valid
// "publicKey"; tree_depth swaps the sample locations for a nested list of that depth.
ApiAnswer AccountBook::infos(const json::object& body, Caller caller, const InfoShape& shape) {
    Fields fields(body);
    fields.text("reason", 0, max_text);
    std::optional<std::string> public_key;
    if (const auto* wireguard = fields.record("wireguard")) {
        public_key = fields.key(*wireguard, "publicKey");
    }
    if (fields.error()) {
        return *fields.error();
    }
    json::object vpn{
        {"locations", shape.tree_depth ? nested_locations(*shape.tree_depth) : sample_locations()},
        {"shadowsocks", nullptr},
        {"openvpn", nullptr},
        {"quota", {{"exceeded", false}}},
    };
    vpn["wireguard"] = public_key ? json::value(wireguard_parameters(*public_key)) : nullptr;
    json::object answer{{"vpn", std::move(vpn)}, {"app", json::object{}}};
    answer["user"] = caller ? json::value(user_record(accounts_[*caller], shape)) : nullptr;
    return {.status = 200, .body = std::move(answer)};
}

ApiAnswer AccountBook::register_device(const json::object& body) {
    static const std::vector<std::string_view> platforms = {"android", "ios", "windows", "linux",
                                                            "macos"};
    Fields fields(body);
    const auto platform = fields.text("platform");
    const auto public_key = fields.key(body, "publicKey");
    if (body.contains("presharedKey")) {
        fields.key(body, "presharedKey");
    }
    fields.text("name", 0, max_text);
    // The platform is judged only if every field read cleanly, so a field fault is reported ahead
    // of it.
    if (!fields.error() && std::ranges::find(platforms, platform) == platforms.end()) {
        return refuse(400, "\"platform\" must be one of android, ios, windows, linux, macos");
    }
    if (fields.error()) {
        return *fields.error();
    }
    // Every registration is a new guest: a device that signed out comes back as a stranger.
    const auto account = new_guest();
    // A key seen before is pointed at the new guest; the old account keeps its tokens but no
    // longer owns the device.
    devices_[public_key] = account;
    return {.status = 200, .body = {{"token", issue_token(account)}}};
}

ApiAnswer AccountBook::login(const json::object& body) {
    Fields fields(body);
    const auto email = fields.text("email");
    const auto password = fields.text("password");
    if (fields.error()) {
        return *fields.error();
    }
    // Linear search in creation order; the first match wins.
    for (std::size_t i = 0; i < accounts_.size(); ++i) {
        const auto& account = accounts_[i];
        const bool by_email = account.email == email && account.password == password;
        // A guest without e-mail signs in with its login code as both "email" and "password", e.g.
        // "512345678901" in each.
        const bool by_code = !account.email && account.login == email && password == email;
        if (by_email || by_code) {
            return {.status = 200, .body = {{"token", issue_token(i)}}};
        }
    }
    return refuse(401, "Invalid credentials");
}

ApiAnswer AccountBook::logout(std::string_view token) {
    // Only the presented token is dropped; other tokens of the same account stay valid.
    tokens_.erase(tokens_.find(token));
    return {.status = 200, .body = {{"success", true}}};
}

ApiAnswer AccountBook::forgot_password(const json::object& body) {
    Fields fields(body);
    const auto email = fields.email("email");
    if (fields.error()) {
        return *fields.error();
    }
    // account_by also matches login codes, so the e-mail test keeps guests out; the answer is the
    // same whether or not a token was made. Older reset tokens of the account are dropped, leaving
    // just one.
    if (auto account = account_by(email); account && accounts_[*account].email) {
        std::erase_if(reset_tokens_, [&](const auto& entry) { return entry.second == *account; });
        reset_tokens_[random_text(hex_digits, 32)] = *account;
    }
    return message("If the address is registered, a reset link is on its way");
}

ApiAnswer AccountBook::reset_password(const json::object& body) {
    Fields fields(body);
    const auto reset_token = fields.text("token");
    const auto password = fields.text("password", min_password);
    if (fields.error()) {
        return *fields.error();
    }
    auto found = reset_tokens_.find(reset_token);
    if (found == reset_tokens_.end()) {
        return refuse(400, "Invalid or expired reset token");
    }
    const auto account = found->second;
    // A reset token works once: it is erased before the password changes, and the answer carries a
    // new session token.
    reset_tokens_.erase(found);
    accounts_[account].password = password;
    return {.status = 200,
            .body = {{"message", "Password reset"}, {"token", issue_token(account)}}};
}

ApiAnswer AccountBook::change_password(const json::object& body, std::size_t caller) {
    Fields fields(body);
    const auto current = fields.text("current_password");
    const auto replacement = fields.text("new_password", min_password);
    if (fields.error()) {
        return *fields.error();
    }
    auto& account = accounts_[caller];
    // A guest has no password to confirm, so it is always refused here.
    if (!account.email || account.password != current) {
        return refuse(400, "Current password is incorrect");
    }
    account.password = replacement;
    return message("Password changed");
}

ApiAnswer AccountBook::register_email(const json::object& body, std::size_t caller) {
    Fields fields(body);
    const auto email = fields.email("email");
    const auto password = fields.text("password", min_password);
    if (fields.error()) {
        return *fields.error();
    }
    // Any account already holding this address, the caller's own included, gives 409 before the
    // caller's state is looked at.
    if (account_by(email)) {
        return refuse(409, "Email already registered");
    }
    auto& account = accounts_[caller];
    if (account.email) {
        return refuse(409, "Account already registered");
    }
    account.email = email;
    account.password = password;
    return message("Account registered");
}

ApiAnswer AccountBook::create_connect_code(std::size_t caller) {
    std::string code;
    // Redraws until no stored code of any mark matches; nothing here removes codes, so old ones
    // stay reserved.
    do {
        code = random_text(code_letters, 8);
    } while (find_code(code) != nullptr);
    // With the default lifetime of 600 seconds, a code made at 12:00:00 expires at 12:10:00.
    const auto expires_at = std::chrono::system_clock::now() + options_.connect_code_lifetime;
    codes_.push_back({.code = code, .expires_at = expires_at, .creator = caller});
    return {.status = 200, .body = {{"code", code}, {"expires_at", rfc3339_utc(expires_at)}}};
}

ApiAnswer AccountBook::connect_code_status(const json::object& body) {
    Fields fields(body);
    const auto text = fields.text("code");
    if (fields.error()) {
        return *fields.error();
    }
    const auto* code = find_code(text);
    // An unknown code is not an error status: it answers 200 with "invalid".
    if (code == nullptr) {
        return {.status = 200, .body = {{"status", "invalid"}}};
    }
    const auto status = status_of(*code);
    json::object answer{{"status", status}};
    // "connected" comes only from the mark "paid", and mark_connect_code sets a token whenever it
    // sets that mark.
    if (status == "connected") {
        answer["token"] = *code->token;
    }
    return {.status = 200, .body = std::move(answer)};
}

ApiAnswer AccountBook::connect_with_code(const json::object& body, std::size_t caller) {
    Fields fields(body);
    const auto text = fields.text("code");
    if (fields.error()) {
        return *fields.error();
    }
    auto* code = find_code(text);
    // A code marked "invalid" is refused like an unknown one.
    if (code == nullptr || code->mark == "invalid") {
        return refuse(404, "Invalid connect code");
    }
    // status_of covers both a code marked "expired" and a pending one past expires_at.
    if (status_of(*code) == "expired") {
        return refuse(400, "Connect code expired");
    }
    // Linking again replaces the earlier link; the purchase goes to whoever is linked when the
    // code is marked paid.
    code->linked = caller;
    return message("Code connected");
}

json::object AccountBook::user_record(const Account& account, const InfoShape& shape) const {
    json::object user{{"login", account.login}, {"subscriptions", json::array{}}};
    user["email"] = account.email ? json::value(*account.email) : nullptr;
    // The fault shapes override the real record: the address is replaced, and keys the client does
    // not expect are added.
    if (shape.invalid_email) {
        user["email"] = "not-an-address";
    }
    if (account.premium) {
        user["subscriptions"].as_array().push_back(premium_subscription());
    }
    if (shape.unknown_keys) {
        user["nickname"] = "guest";
        user["flags"] = json::object{{"beta", true}};
    }
    return user;
}

std::size_t AccountBook::new_guest() {
    std::string login;
    do {
        // Twelve digits with a non-zero first, redrawn while any login or e-mail equals the
        // result.
        login = random_text(leading_digits, 1) + random_text(digits, 11);
    } while (account_by(login));
    accounts_.push_back({.login = std::move(login)});
    // The index is the account's identity in every map; it stays valid because accounts are only
    // appended.
    return accounts_.size() - 1;
}

std::string AccountBook::issue_token(std::size_t account) {
    // Forty hex characters; an account may hold any number of tokens.
    auto token = random_text(hex_digits, 40);
    tokens_[token] = account;
    return token;
}

std::string AccountBook::random_text(std::string_view alphabet, std::size_t length) {
    // Needs a non-empty alphabet; every caller passes one of the constants above.
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::string text(length, ' ');
    for (auto& c : text) {
        c = alphabet[pick(random_)];
    }
    return text;
}

std::optional<std::size_t> AccountBook::account_by(std::string_view who) const {
    for (std::size_t i = 0; i < accounts_.size(); ++i) {
        // Matches login or e-mail; an account without e-mail can match on login only.
        if (accounts_[i].login == who || accounts_[i].email == who) {
            return i;
        }
    }
    return std::nullopt;
}

AccountBook::ConnectCode* AccountBook::find_code(std::string_view code) {
    auto found = std::ranges::find(codes_, code, &ConnectCode::code);
    return found == codes_.end() ? nullptr : &*found;
}

std::string AccountBook::status_of(const ConnectCode& code) const {
    // Precedence: "paid" shows as "connected" even past expiry; a pending code shows "expired"
    // once now reaches expires_at; any other mark shows as it is. E.g. pending with expiry
    // 12:10:00, checked at 12:10:00, gives "expired".
    if (code.mark == "paid") {
        return "connected";
    }
    if (code.mark == "pending" && std::chrono::system_clock::now() >= code.expires_at) {
        return "expired";
    }
    return code.mark;
}

std::optional<std::string> AccountBook::add_account(std::string email, std::string password,
                                                    bool premium) {
    // Refuses a malformed address or one already in use, creating nothing.
    if (!is_email(email) || account_by(email)) {
        return std::nullopt;
    }
    // Made as a guest first so it gets a fresh login code, then given its address, password and
    // plan.
    const auto account = new_guest();
    accounts_[account].email = std::move(email);
    accounts_[account].password = std::move(password);
    accounts_[account].premium = premium;
    return accounts_[account].login;
}

bool AccountBook::set_premium(std::string_view who, bool premium) {
    // Accepts an e-mail address or a login code.
    auto account = account_by(who);
    if (account) {
        accounts_[*account].premium = premium;
    }
    return account.has_value();
}

std::optional<std::string> AccountBook::reset_token_for(std::string_view email) const {
    auto account = account_by(email);
    // forgot_password drops older tokens before adding one, so at most one entry belongs to the
    // account.
    for (const auto& [token, owner] : reset_tokens_) {
        if (account && owner == *account) {
            return token;
        }
    }
    return std::nullopt;
}

bool AccountBook::mark_connect_code(std::string_view text, std::string_view status) {
    auto* code = find_code(text);
    // The status must be one of the four known marks before anything changes.
    const bool known =
        status == "paid" || status == "expired" || status == "invalid" || status == "pending";
    if (code == nullptr || !known) {
        return false;
    }
    code->mark = std::string(status);
    if (status == "paid") {
        // The purchase lands on the account the code was attached to, else on its maker.
        const auto buyer = code->linked.value_or(code->creator);
        accounts_[buyer].premium = true;
        // A second "paid" keeps the first token, so polling status keeps returning the same one.
        if (!code->token) {
            code->token = issue_token(buyer);
        }
    }
    return true;
}

json::array AccountBook::connect_codes() const {
    json::array list;
    for (const auto& code : codes_) {
        // "linked" says only whether an account is attached, not which one.
        list.push_back({{"code", code.code},
                        {"status", status_of(code)},
                        {"expires_at", rfc3339_utc(code.expires_at)},
                        {"linked", code.linked.has_value()}});
    }
    return list;
}

json::array AccountBook::accounts() const {
    json::array list;
    for (std::size_t i = 0; i < accounts_.size(); ++i) {
        const auto& account = accounts_[i];
        // Counts map entries whose value is this account's index, e.g. two sign-ins give "tokens":
        // 2.
        const auto count = [&](const auto& map) {
            return std::ranges::count_if(map, [&](const auto& entry) { return entry.second == i; });
        };
        json::object entry{{"login", account.login},
                           {"premium", account.premium},
                           {"tokens", count(tokens_)},
                           {"devices", count(devices_)}};
        entry["email"] = account.email ? json::value(*account.email) : nullptr;
        list.push_back(std::move(entry));
    }
    return list;
}

} // namespace zuvo::fake_account
