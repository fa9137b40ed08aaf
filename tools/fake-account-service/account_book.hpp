// The fake account service's memory: guest devices by public key, accounts with
// e-mail and password, session tokens, login codes, password-reset tokens and connect
// codes, and the answers of the endpoints below "/api" that read and change them.
#pragma once

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <chrono>
#include <cstddef>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace zuvo::fake_account {

// One answer: the status and the JSON object sent as its body.
struct ApiAnswer {
    int status = 200;
    boost::json::object body{};
};

// How an information answer is bent by a scripted fault.
struct InfoShape {
    bool invalid_email = false;
    bool unknown_keys = false;
    std::optional<int> tree_depth{};
};

class AccountBook {
  public:
    struct Options {
        std::chrono::seconds connect_code_lifetime{600};
    };

    AccountBook() : AccountBook(Options{}) {}
    explicit AccountBook(Options options);

    // Answers the endpoint `path` (the part after "/api") for a request whose body is
    // `body` and whose bearer token, when it sent one, is `token`.
    ApiAnswer answer(std::string_view path, const boost::json::object& body,
                     std::optional<std::string_view> token, const InfoShape& shape = {});

    // Control side.
    // Adds an account with an e-mail address and answers its login code.
    std::optional<std::string> add_account(std::string email, std::string password, bool premium);
    // By e-mail address or login code; false when there is no such account.
    bool set_premium(std::string_view who, bool premium);
    // The password-reset token last issued for `email`, while it is unused.
    std::optional<std::string> reset_token_for(std::string_view email) const;
    // "paid" (connected, with a token of the account it is linked to), "expired",
    // "invalid" or "pending"; false for an unknown code or status.
    bool mark_connect_code(std::string_view code, std::string_view status);
    boost::json::array connect_codes() const;
    boost::json::array accounts() const;

  private:
    struct Account {
        std::string login{};
        std::optional<std::string> email{};
        std::string password{};
        bool premium = false;
    };
    struct ConnectCode {
        std::string code{};
        std::chrono::system_clock::time_point expires_at{};
        std::string mark = "pending";
        std::size_t creator = 0;
        std::optional<std::size_t> linked{};
        std::optional<std::string> token{};
    };
    using Caller = std::optional<std::size_t>;

    ApiAnswer infos(const boost::json::object& body, Caller caller, const InfoShape& shape);
    ApiAnswer register_device(const boost::json::object& body);
    ApiAnswer login(const boost::json::object& body);
    ApiAnswer logout(std::string_view token);
    ApiAnswer forgot_password(const boost::json::object& body);
    ApiAnswer reset_password(const boost::json::object& body);
    ApiAnswer change_password(const boost::json::object& body, std::size_t caller);
    ApiAnswer register_email(const boost::json::object& body, std::size_t caller);
    ApiAnswer create_connect_code(std::size_t caller);
    ApiAnswer connect_code_status(const boost::json::object& body);
    ApiAnswer connect_with_code(const boost::json::object& body, std::size_t caller);

    boost::json::object user_record(const Account& account, const InfoShape& shape) const;
    std::size_t new_guest();
    std::string issue_token(std::size_t account);
    std::string random_text(std::string_view alphabet, std::size_t length);
    std::optional<std::size_t> account_by(std::string_view who) const;
    ConnectCode* find_code(std::string_view code);
    std::string status_of(const ConnectCode& code) const;

    Options options_;
    std::mt19937_64 random_;
    std::vector<Account> accounts_;
    std::map<std::string, std::size_t, std::less<>> tokens_;
    std::map<std::string, std::size_t, std::less<>> devices_;
    std::map<std::string, std::size_t, std::less<>> reset_tokens_;
    std::vector<ConnectCode> codes_;
};

} // namespace zuvo::fake_account
