/*
 * Builds the HttpError for each failure. describe_failure maps a curl result, together with the
 * facts gathered during the transfer, to an error kind and a text; the small builders below make
 * the errors the client raises itself. Texts take one of two shapes: `sending`, which names the
 * request address, for failures before the head, and `reading_body` for failures that broke off a
 * body. The order of the checks in describe_failure decides the outcome whenever several facts
 * hold for one code.
 */
#include "common/http/detail/failure_text.hpp"

#include <fmt/format.h>
#include <system_error>

namespace zuvo::http::detail {
namespace {

// The system's message, then " (os error ", the code and ")".
std::string os_error_text(int code) {
    return fmt::format("{} (os error {})", std::system_category().message(code), code);
}

HttpError sending(ErrorKind kind, const FailureFacts& facts, std::string_view cause) {
    return {kind, fmt::format("error sending request for url ({}): {}", facts.url, cause)};
}

HttpError reading_body(ErrorKind kind, std::string_view cause) {
    return {kind, fmt::format("request or response body error: {}", cause)};
}

HttpError connect_failure(CURLcode code, const FailureFacts& facts) {
    switch (code) {
    case CURLE_COULDNT_CONNECT:
        // When curl saw a system error number, the more exact tcp text is used; otherwise curl's
        // own detail.
        if (facts.os_error != 0) {
            return sending(ErrorKind::connect, facts,
                           "error trying to connect: tcp connect error: " +
                               os_error_text(facts.os_error));
        }
        return sending(ErrorKind::connect, facts, "error trying to connect: " + facts.detail);
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return sending(ErrorKind::connect, facts,
                       "error trying to connect: dns error: " + facts.detail);
    default:
        return sending(ErrorKind::connect, facts, "error trying to connect: " + facts.detail);
    }
}

// Every code listed here is reported as a connect failure, the TLS and proxy ones included.
bool is_connect_failure(CURLcode code) {
    switch (code) {
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_USE_SSL_FAILED:
    case CURLE_PROXY:
        return true;
    default:
        return false;
    }
}

} // namespace

HttpError describe_failure(CURLcode code, const FailureFacts& facts) {
    // Framing faults share CURLE_WRITE_ERROR with the body limit, and they are checked first, so a
    // refused head is never reported as an overlong body.
    if (code == CURLE_WRITE_ERROR && facts.framing_fault) {
        return sending(ErrorKind::request, facts,
                       fmt::format("invalid response framing: {}", *facts.framing_fault));
    }
    if (code == CURLE_OPERATION_TIMEDOUT) {
        // A time-out after the head counts against the body. Before the head, a connect time-out
        // with no connection yet names the connect phase.
        if (facts.head_received) {
            return reading_body(ErrorKind::timeout, "operation timed out");
        }
        if (!facts.connected && facts.connect_timeout) {
            return sending(ErrorKind::timeout, facts,
                           "error trying to connect: operation timed out");
        }
        return sending(ErrorKind::timeout, facts, "operation timed out");
    }
    if (code == CURLE_TOO_MANY_REDIRECTS) {
        return {
            ErrorKind::redirect,
            fmt::format("error following redirect for url ({}): too many redirects", facts.url)};
    }
    // Example: an exceeded_limit of 1048576 gives "request or response body error: the body is
    // longer than the limit of 1048576 bytes".
    if (code == CURLE_WRITE_ERROR && facts.exceeded_limit) {
        return reading_body(ErrorKind::body, fmt::format("the body is longer than the limit of "
                                                         "{} bytes",
                                                         *facts.exceeded_limit));
    }
    // Connect failures are checked before head_received, so these codes keep the connect kind
    // whatever the head flag says.
    if (is_connect_failure(code)) {
        return connect_failure(code, facts);
    }
    if (facts.head_received) {
        // Both codes mean the connection ended mid-body and get one fixed text; any other code
        // after the head uses curl's detail.
        if (code == CURLE_PARTIAL_FILE || code == CURLE_RECV_ERROR) {
            return reading_body(ErrorKind::body,
                                "error reading a body from connection: end of file before "
                                "message completed");
        }
        return reading_body(ErrorKind::body, facts.detail);
    }
    // Before any head, an unsupported protocol is reported as a redirect failure, since the client
    // follows redirects only to http and https addresses.
    if (code == CURLE_UNSUPPORTED_PROTOCOL) {
        return {ErrorKind::redirect,
                fmt::format("error following redirect for url ({}): {}", facts.url, facts.detail)};
    }
    // These codes land here only when no head came, since the branch above already took the
    // head-received case; each means the connection closed early.
    if (code == CURLE_GOT_NOTHING || code == CURLE_RECV_ERROR || code == CURLE_SEND_ERROR ||
        code == CURLE_PARTIAL_FILE) {
        return sending(ErrorKind::request, facts, "connection closed before message completed");
    }
    // Anything else falls back to curl's own text under the request kind.
    return sending(ErrorKind::request, facts, facts.detail);
}

HttpError builder_error(std::string cause) {
    return {ErrorKind::builder, "builder error: " + cause};
}

HttpError builder_error(const std::string& url, std::string cause) {
    return {ErrorKind::builder, fmt::format("builder error for url ({}): {}", url, cause)};
}

HttpError cancelled_error() {
    return {ErrorKind::cancelled, "operation was canceled"};
}

HttpError chunk_timeout_error() {
    return reading_body(ErrorKind::timeout, "operation timed out");
}

HttpError head_timeout_error(const std::string& url) {
    // Only the address is known here, so the other facts keep their defaults.
    return sending(ErrorKind::timeout, {.url = url}, "operation timed out");
}

HttpError busy_error() {
    return reading_body(ErrorKind::body, "the body is already being read");
}

} // namespace zuvo::http::detail
