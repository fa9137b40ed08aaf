// The HTTP plugin's reading of a page's fetch arguments and what it lets through of them.
// The input is the JSON text of the arguments. A refusal names the key and the command, or
// says what the scope, the method rule or the HTTP client refused. What is read is what the
// body holds. An admitted address lies in the scope, admits itself again unchanged, and is
// the address the HTTP client sends: the client reads it as it stands, an http or https
// address with a host (the address judged is the address sent). The headers sent are the
// page's own less those a page may not set, none of them forbidden and none with a line
// break; method (never one the Fetch standard forbids), body and time-out pass unchanged.

#include "appshell/core/command_arguments.hpp"
#include "appshell/plugins/http/fetch_admission.hpp"
#include "appshell/plugins/http/fetch_args.hpp"
#include "appshell/plugins/http/forbidden_headers.hpp"
#include "common/fuzz/arguments_body.hpp"
#include "common/fuzz/check.hpp"
#include "common/json/reader.hpp"
#include "common/util/wildcard.hpp"

#include <algorithm>
#include <curl/curl.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using appshell::CommandArguments;
using appshell::HttpScope;
using zuvo::fuzz::check;
using zuvo::fuzz::member_of;
namespace json = zuvo::json;
namespace http = zuvo::http;

const std::vector<HttpScope>& scopes() {
    static const std::vector<HttpScope> all = {
        // The program's own grant.
        {.allow = {"http://*", "https://*"}},
        // One service, one part of it kept out.
        {.allow = {"https://api.example.com/*"}, .deny = {"https://api.example.com/private*"}},
    };
    return all;
}

std::string lower(std::string_view text) {
    std::string out(text);
    std::ranges::transform(out, out.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return out;
}

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// A part of the address as the HTTP client reads it before it sends it (the whole address
// in its own normal form, or its scheme or host), or nothing when the client refuses it and
// so sends nothing.
std::optional<std::string> as_the_client_reads(const std::string& url, CURLUPart part) {
    const std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), &curl_url_cleanup);
    char* text = nullptr;
    if (!parsed ||
        curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) !=
            CURLUE_OK ||
        curl_url_get(parsed.get(), part, &text, 0) != CURLUE_OK) {
        return std::nullopt;
    }
    std::string copy(text);
    curl_free(text);
    return copy;
}

bool in_scope(const HttpScope& scope, const std::string& url) {
    const auto matches = [&](const std::string& pattern) {
        return zuvo::wildcard_match(pattern, url);
    };
    return std::ranges::any_of(scope.allow, matches) && std::ranges::none_of(scope.deny, matches);
}

bool breaks_the_line(std::string_view value) {
    return value.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// The names no page may ever send, whatever else the list holds.
bool plainly_forbidden(std::string_view name) {
    const std::string n = lower(name);
    return n == "host" || n == "content-length" || n == "transfer-encoding" || n == "connection" ||
           n == "cookie" || n == "origin" || n.starts_with("proxy-") || n.starts_with("sec-");
}

void check_refusal(const std::string& error, const std::string& url) {
    const bool scope = error == "url not allowed on the configured http scope: " + url ||
                       error == "invalid url: " + url || error.starts_with("forbidden method: ");
    const bool client =
        error.starts_with("builder error for url (") &&
        (error.ends_with("): invalid HTTP header") || error.ends_with("): invalid HTTP method"));
    check(scope || client, "a refusal says what the scope or the client refused");
}

void check_admitted(const HttpScope& scope, const appshell::FetchArgs& given,
                    const appshell::AdmittedFetch& admitted) {
    const http::Request& sent = admitted.args.request;
    check(in_scope(scope, sent.url), "an admitted address lies in the scope");
    const auto again = appshell::admit_url(scope, sent.url);
    check(again && *again == sent.url, "an admitted address admits itself again unchanged");
    const auto reached = as_the_client_reads(sent.url, CURLUPART_URL);
    check(!reached || *reached == sent.url, "the address judged is the address the client sends");
    if (reached) {
        const auto scheme = as_the_client_reads(sent.url, CURLUPART_SCHEME);
        const auto host = as_the_client_reads(sent.url, CURLUPART_HOST);
        check((scheme == "http" || scheme == "https") && host && !host->empty(),
              "an admitted address is a web address with a host");
    }

    check(sent.method == given.request.method, "the method passes unchanged");
    check(!appshell::is_forbidden_method(sent.method), "no forbidden method is sent");
    check(sent.body == given.request.body, "the body passes unchanged");
    check(admitted.args.timeout == given.timeout, "the time-out passes unchanged");

    bool close = false;
    std::vector<http::Header> kept;
    std::vector<std::string> dropped;
    for (const auto& header : given.request.headers) {
        check(!breaks_the_line(header.value), "a header with a line break refuses the request");
        if (lower(header.name) == "connection" && lower(trimmed(header.value)) == "close") {
            close = true;
        } else if (appshell::is_forbidden_request_header(header)) {
            dropped.push_back(header.name);
        } else {
            kept.push_back(header);
        }
    }
    check(sent.reuse_connection == !close, "only a page's Connection: close keeps no connection");
    check(admitted.dropped_headers == dropped, "every header left out is named, in order");
    check(sent.headers == kept, "the page's other headers go as they were, in order");
    for (const auto& header : sent.headers) {
        check(!plainly_forbidden(header.name), "no forbidden header is sent");
    }
}

// The text the body holds under `key`, when it holds one.
const std::string* text_at(const json::Result<json::Value>& body, std::string_view key) {
    const json::Value* value = member_of(body, key);
    return value != nullptr ? value->if_string() : nullptr;
}

void check_read(const appshell::FetchArgs& read, const json::Result<json::Value>& body) {
    const std::string* url = text_at(body, "url");
    check(url != nullptr && *url == read.request.url, "the address read is the body's");
    const std::string* method = text_at(body, "method");
    check(read.request.method == (method != nullptr ? *method : std::string("GET")),
          "the method read is the body's, GET when it has none");
    std::vector<http::Header> pairs;
    const json::Value* headers = member_of(body, "headers");
    if (headers != nullptr && headers->if_array() != nullptr) {
        for (const auto& pair : *headers->if_array()) {
            const auto* items = pair.if_array();
            check(items != nullptr && items->size() == 2 && (*items)[0].if_string() != nullptr &&
                      (*items)[1].if_string() != nullptr,
                  "a header read is a pair of texts in the body");
            pairs.push_back({*(*items)[0].if_string(), *(*items)[1].if_string()});
        }
    }
    check(read.request.headers == pairs, "the headers read are the body's pairs, in order");
    const std::string* text = text_at(body, "body");
    check(read.request.body == (text != nullptr ? std::optional<std::string>(*text) : std::nullopt),
          "the request body read is the body's");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(zuvo::fuzz::text_of(data, size));
    const json::Result<json::Value> body = zuvo::fuzz::arguments_body(text);

    const CommandArguments args("fetch", appshell::JsonArgs{text});
    auto read = appshell::read_fetch_args(args);
    if (!read) {
        check(read.error().starts_with("invalid args `") &&
                  read.error().find("` for command `fetch`: ") != std::string::npos,
              "an unreadable argument names the key and the command");
        return 0;
    }
    check_read(*read, body);
    for (const HttpScope& scope : scopes()) {
        auto admitted = appshell::admit_fetch(scope, *read);
        if (!admitted) {
            check_refusal(admitted.error(), read->request.url);
            continue;
        }
        check_admitted(scope, *read, *admitted);
    }
    return 0;
}
