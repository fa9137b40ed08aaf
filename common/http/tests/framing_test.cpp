// Response framing against a raw loopback server that answers with the bytes of each case:
// a head that frames its body in more than one way is refused, any other is read, and the
// fields handed on always describe the body handed on.
#include "common/http/client.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/asio/write.hpp>
#include <gtest/gtest.h>
#include <ostream>
#include <thread>

namespace zuvo::http {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;

// Answers every connection, once its request head is in, with the same bytes and closes it.
class RawServer {
  public:
    // Binding to port 0 on the loopback address lets the system pick a free port, which url()
    // reads back. The accept loop is spawned before the thread starts, so io_.run() has pending
    // work and does not return at once.
    explicit RawServer(std::string answer)
        : acceptor_(io_, {asio::ip::make_address("127.0.0.1"), 0}), answer_(std::move(answer)) {
        asio::co_spawn(io_, accept_loop(), asio::detached);
        thread_ = std::thread([this] { io_.run(); });
    }
    // stop() makes run() return on the server thread, and join() waits for it. Only then are the
    // members destroyed, so the thread never touches an io_context that is gone.
    ~RawServer() {
        io_.stop();
        thread_.join();
    }
    RawServer(const RawServer&) = delete;
    RawServer& operator=(const RawServer&) = delete;

    // Any path would do, because every connection gets the same answer whatever was asked.
    std::string url() const {
        return "http://127.0.0.1:" + std::to_string(acceptor_.local_endpoint().port()) + "/raw";
    }

  private:
    // Runs until io_ is stopped. Each accepted socket gets its own coroutine, so one answer never
    // holds up the next accept.
    asio::awaitable<void> accept_loop() {
        for (;;) {
            auto socket = co_await acceptor_.async_accept(asio::use_awaitable);
            asio::co_spawn(io_, answer(std::move(socket)), asio::detached);
        }
    }
    // Waiting for the blank line that ends the request head means the reply goes out only after
    // the client has sent its request. A request body is never read. Shutting down both directions
    // gives the client end of stream, which is the only thing that frames cases with no length and
    // no chunked coding.
    asio::awaitable<void> answer(tcp::socket socket) {
        asio::streambuf request;
        co_await asio::async_read_until(socket, request, "\r\n\r\n", asio::use_awaitable);
        co_await asio::async_write(socket, asio::buffer(answer_), asio::use_awaitable);
        // A failed shutdown is not treated as an error. The socket still closes when the coroutine
        // frame is destroyed.
        boost::system::error_code ignored;
        socket.shutdown(tcp::socket::shutdown_both, ignored);
    }

    // io_ must be declared before acceptor_, because acceptor_ is built from io_ in the
    // initializer list and members are initialized in declaration order.
    asio::io_context io_;
    tcp::acceptor acceptor_;
    std::string answer_;
    std::thread thread_;
};

// Holds what a successful fetch hands on: the status, the header fields as the client passes them,
// and the decoded body.
struct Read {
    unsigned status = 0;
    Headers headers{};
    std::string body{};
};

// Runs the client on its own io_context on the calling thread. io.run() returns once the coroutine
// finishes, and get() then yields its result or rethrows what it threw. Capturing url by reference
// is sound because the coroutine finishes before this function returns. Each failing step returns
// its HttpError unchanged, so the test sees the first error.
std::expected<Read, HttpError> fetch_from(const std::string& url, std::string method) {
    asio::io_context io;
    auto fetched = asio::co_spawn(
        io,
        [&]() -> asio::awaitable<std::expected<Read, HttpError>> {
            auto client = Client::create({});
            if (!client) {
                co_return std::unexpected(client.error());
            }
            Request request{.method = std::move(method), .url = url};
            auto response = co_await client->send(std::move(request), std::chrono::seconds(30));
            if (!response) {
                co_return std::unexpected(response.error());
            }
            auto body = co_await response->read_all(1024, std::chrono::seconds(30));
            if (!body) {
                co_return std::unexpected(body.error());
            }
            co_return Read{response->status(), response->headers(), std::move(*body)};
        },
        asio::use_future);
    io.run();
    return fetched.get();
}

// Each case is one server answer together with the one outcome the client must reach for it.
struct FramingCase {
    // Used both for printing and as the test name, so it must be unique and contain only
    // identifier characters.
    const char* name;
    std::string answer; // the server's bytes
    // What follows "error sending request for url ({url}): ", or nullptr when the answer is
    // read.
    const char* fault;
    // Checked only when fault is nullptr. Empty suits answers that carry no body.
    std::string body{}; // the body read
    // Sent as the request method. With "HEAD", a Content-Length field is not checked against the
    // body.
    const char* method = "GET";
};

// googletest finds this through argument-dependent lookup in the same namespace, so failure
// messages show the case name rather than the raw bytes.
void PrintTo(const FramingCase& c, std::ostream* out) {
    *out << c.name;
}

// Appends the blank line that ends the head, so callers add only the body. For example, head("200
// OK") gives "HTTP/1.1 200 OK\r\n\r\n".
std::string head(std::string_view status_and_fields) {
    return "HTTP/1.1 " + std::string(status_and_fields) + "\r\n\r\n";
}

// These texts must match exactly the part of display() after the URL prefix.
constexpr const char* not_a_number =
    "invalid response framing: Content-Length is not a decimal number";
constexpr const char* differing = "invalid response framing: Content-Length values differ";
constexpr const char* both =
    "invalid response framing: Transfer-Encoding together with Content-Length";
constexpr const char* not_last =
    "invalid response framing: chunked is not the last transfer coding";
constexpr const char* folded = "invalid response framing: a framing field is folded";
// What the HTTP client says of a length it cannot read at all, before the head has ended.
constexpr const char* unreadable_length = "Invalid Content-Length: value";
// The chunk sizes are hexadecimal: 5 bytes, then 7 bytes, then the zero chunk and an empty
// trailer. That decodes to "hello, world", 12 bytes, the length the folded case sits beside.
const std::string chunked_body = "5\r\nhello\r\n7\r\n, world\r\n0\r\n\r\n";
// "hello, world" in gzip, which the client takes off a transfer coding.
const std::string gzipped(
    "\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\xcb\x48\xcd\xc9\xc9\xd7\x51\x28\xcf\x2f\xca\x49"
    "\x01\x00\x3a\x72\xab\xff\x0c\x00\x00\x00",
    32);

// An empty fixture. It exists so TEST_P can take FramingCase as its parameter.
class ResponseFraming : public testing::TestWithParam<FramingCase> {};

// Each case starts its own server. A streamed message is evaluated only when its assertion fails,
// so read->body is used only when a read came back, and read.error() only when it did not.
TEST_P(ResponseFraming, IsReadOnlyWhenItSaysOneThing) {
    const auto& c = GetParam();
    RawServer server(c.answer);
    const auto read = fetch_from(server.url(), c.method);
    if (c.fault != nullptr) {
        ASSERT_FALSE(read) << "read " << read->body.size() << " bytes: " << read->body;
        EXPECT_EQ(read.error().display(),
                  "error sending request for url (" + server.url() + "): " + c.fault);
        return;
    }
    ASSERT_TRUE(read) << read.error().display();
    EXPECT_EQ(read->body, c.body);
    // For 204, 304 and HEAD, Content-Length describes a body that is not sent, so it is skipped.
    // std::stoull reads leading digits, so "005" gives 5 and "5, 5" gives 5. A Transfer-Encoding
    // field that is passed on must never appear alongside a Content-Length field.
    for (const auto& field : read->headers) {
        if (equal_ignoring_case(field.name, "content-length") && c.method != std::string("HEAD") &&
            read->status != 204 && read->status != 304) {
            EXPECT_EQ(std::stoull(field.value), c.body.size()) << "a length the body does not have";
        }
        if (equal_ignoring_case(field.name, "transfer-encoding")) {
            EXPECT_FALSE(find_header(read->headers, "content-length"));
        }
    }
}

// Cases with a fault must be refused with that text. Cases with nullptr must be read to the stated
// body. In chunked_last, the chunk size 20 is hexadecimal for the 32 gzip bytes. The two lengths
// on 204, 304, HEAD and the 100 interim head are accepted because none of them frames a body.
// After the interim head, the 200 that follows is the one read. The last argument names each test
// after its case.
INSTANTIATE_TEST_SUITE_P(
    Table, ResponseFraming,
    testing::Values(
        FramingCase{"two_lengths",
                    head("200 OK\r\nContent-Length: 5\r\nContent-Length: 7") + "hello, world",
                    differing},
        FramingCase{"two_lengths_in_one_field", head("200 OK\r\nContent-Length: 5, 7") + "hello, w",
                    differing},
        FramingCase{"length_with_a_letter", head("200 OK\r\nContent-Length: 5a") + "hello",
                    not_a_number},
        FramingCase{"two_numbers_in_one_length", head("200 OK\r\nContent-Length: 5 7") + "hello",
                    not_a_number},
        FramingCase{"hexadecimal_length", head("200 OK\r\nContent-Length: 0x5") + "hello",
                    not_a_number},
        FramingCase{"negative_length", head("200 OK\r\nContent-Length: -1") + "hello",
                    unreadable_length},
        FramingCase{"signed_length", head("200 OK\r\nContent-Length: +5") + "hello", not_a_number},
        FramingCase{"empty_length", head("200 OK\r\nContent-Length: ") + "hello",
                    unreadable_length},
        FramingCase{"empty_element_in_a_length", head("200 OK\r\nContent-Length: 5,") + "hello",
                    not_a_number},
        FramingCase{"length_past_any_size",
                    head("200 OK\r\nContent-Length: 99999999999999999999") + "hello", not_a_number},
        FramingCase{
            "chunked_and_a_length",
            head("200 OK\r\nTransfer-Encoding: chunked\r\nContent-Length: 5") + chunked_body, both},
        FramingCase{"length_and_another_coding",
                    head("200 OK\r\nContent-Length: 5\r\nTransfer-Encoding: gzip") + "hello", both},
        FramingCase{"chunked_then_identity",
                    head("200 OK\r\nTransfer-Encoding: chunked, identity") + chunked_body,
                    not_last},
        FramingCase{"chunked_then_another_field",
                    head("200 OK\r\nTransfer-Encoding: chunked\r\nTransfer-Encoding: gzip") +
                        chunked_body,
                    not_last},
        FramingCase{"chunked_twice",
                    head("200 OK\r\nTransfer-Encoding: chunked, chunked") + chunked_body,
                    "invalid response framing: chunked applied more than once"},
        FramingCase{"folded_coding_beside_a_length",
                    head("200 OK\r\nTransfer-Encoding:\r\n chunked\r\nContent-Length: 12") +
                        chunked_body,
                    folded},
        FramingCase{"folded_coding",
                    head("200 OK\r\nTransfer-Encoding:\r\n chunked") + chunked_body, folded},
        FramingCase{"folded_length", head("200 OK\r\nContent-Length:\r\n 5") + "hello",
                    unreadable_length},
        FramingCase{"folded_length_continued", head("200 OK\r\nContent-Length: 5\r\n 7") + "hello",
                    folded},
        FramingCase{"control_character_in_a_length",
                    head("200 OK\r\nContent-Length: 5\v") + "hello",
                    "invalid response framing: a framing field holds a control character"},
        FramingCase{"carriage_return_before_a_coding",
                    head("200 OK\r\nTransfer-Encoding:\r chunked") + chunked_body,
                    "invalid response framing: a framing field holds a control character"},
        FramingCase{"redirect_with_two_lengths",
                    head("302 Found\r\nLocation: /elsewhere\r\nContent-Length: 1, 2") + "xy",
                    differing},
        FramingCase{"one_length_repeated", head("200 OK\r\nContent-Length: 5, 5") + "hello",
                    nullptr, "hello"},
        FramingCase{"one_length_in_two_fields",
                    head("200 OK\r\nContent-Length: 5\r\nContent-Length: 5") + "hello", nullptr,
                    "hello"},
        FramingCase{"length_with_leading_zeros", head("200 OK\r\nContent-Length: 005") + "hello",
                    nullptr, "hello"},
        FramingCase{"chunked", head("200 OK\r\nTransfer-Encoding: chunked") + chunked_body, nullptr,
                    "hello, world"},
        FramingCase{"chunked_last",
                    head("200 OK\r\nTransfer-Encoding: gzip, Chunked") + "20\r\n" + gzipped +
                        "\r\n0\r\n\r\n",
                    nullptr, "hello, world"},
        FramingCase{"another_coding_until_the_connection_ends",
                    head("200 OK\r\nTransfer-Encoding: gzip") + gzipped, nullptr, "hello, world"},
        FramingCase{"until_the_connection_ends", head("200 OK") + "hello, world", nullptr,
                    "hello, world"},
        FramingCase{"folded_other_field",
                    head("200 OK\r\nX-Note: a\r\n b\r\nContent-Length: 5") + "hello", nullptr,
                    "hello"},
        FramingCase{"no_content_with_two_lengths", head("204 No Content\r\nContent-Length: 5, 7"),
                    nullptr, ""},
        FramingCase{"not_modified_with_two_lengths",
                    head("304 Not Modified\r\nContent-Length: 5, 7"), nullptr, ""},
        FramingCase{"head_request_with_two_lengths", head("200 OK\r\nContent-Length: 5, 7"),
                    nullptr, "", "HEAD"},
        FramingCase{"interim_answer_with_two_lengths",
                    head("100 Continue\r\nContent-Length: 5, 7") +
                        head("200 OK\r\nContent-Length: 5") + "hello",
                    nullptr, "hello"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace zuvo::http
