// The local-storage carry: whatever request reaches the reserved path, its answer is the one
// the rules give (a snapshot from the embedded origin replaces the stored one, every other
// request leaves it), every refusal says its status in words, and what a request stored is
// what the next reading answers, byte for byte, in a file of the user's alone.
//
// The input is a request written as text: the method on the first line, then header lines
// "Name: value" up to an empty line, then the body.

#include "common/fuzz/check.hpp"
#include "common/fuzz/scratch_folder.hpp"
#include "common/http/status.hpp"
#include "common/json/reader.hpp"
#include "shell/src/ota/storage_carry.hpp"

#include <algorithm>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;
using zuvo::fuzz::check;
using namespace zuvo::ota;

// A valid snapshot, an object with one string member, stored before every input so that a request
// which must not store can be seen to leave it in place.
constexpr std::string_view stored_before = R"({"app.locale":"de_DE"})";

std::vector<std::uint8_t> bytes_of(std::string_view text) {
    return {text.begin(), text.end()};
}

// Takes the text up to the first '\n' and consumes that line break; with no '\n' the rest is the
// line and the text becomes empty. A '\r' stays in the line, so "GET\r" reads as neither GET nor
// POST.
std::string_view next_line(std::string_view& text) {
    const auto end = text.find('\n');
    const auto line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    return line;
}

// The address is always the reserved path; only the method, headers and body come from the input.
// A header line without a colon is a name with an empty value, and only one space after the colon
// is dropped, so "Origin:  x" gives " x".
SchemeRequest request_from(std::string_view input) {
    SchemeRequest request;
    request.uri = "ota://localhost" + std::string(storage_carry_path);
    request.method = next_line(input);
    while (!input.empty()) {
        const auto line = next_line(input);
        if (line.empty()) {
            break;
        }
        const auto colon = line.find(':');
        auto value = colon == std::string_view::npos ? std::string_view{} : line.substr(colon + 1);
        if (value.starts_with(' ')) {
            value.remove_prefix(1);
        }
        request.headers.emplace_back(line.substr(0, colon), value);
    }
    request.body = bytes_of(input);
    return request;
}

// Compares byte by byte without regard to letter case; texts of different lengths are never equal.
bool same_letters(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

// The first Origin header: the one the web view sets.
std::optional<std::string> origin_of(const SchemeRequest& request) {
    for (const auto& [name, value] : request.headers) {
        if (same_letters(name, "Origin")) {
            return value;
        }
    }
    return std::nullopt;
}

// An object whose every member value is a string. An empty object counts, and a body that does not
// parse does not.
bool is_snapshot(const std::vector<std::uint8_t>& body) {
    const auto value = zuvo::json::parse_value(
        std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
    const auto* object = value ? value->if_object() : nullptr;
    return object != nullptr && std::ranges::all_of(*object, [](const auto& member) {
               return member.value.if_string() != nullptr;
           });
}

// The method is checked before the origin, and the origin before the body. Methods compare
// case-sensitively, so "get" gets 405, a GET is 200 whatever its headers, and a POST with a
// well-formed snapshot but a missing or different origin gets 403.
int expected_status(const SchemeRequest& request) {
    if (request.method == "GET") {
        return 200;
    }
    if (request.method != "POST") {
        return 405;
    }
    if (origin_of(request) != "app://localhost") {
        return 403;
    }
    return is_snapshot(request.body) ? 204 : 400;
}

void check_answer_form(const SchemeResponse& answer) {
    const auto type = std::ranges::count_if(answer.headers, [](const auto& header) {
        return same_letters(header.first, "Content-Type");
    });
    check(type == 1, "an answer names its type once");
    // Each refusal's body must be exactly the reason phrase of its status, as the status library
    // gives it.
    if (answer.status >= 400) {
        const auto phrase = zuvo::http::reason_phrase(static_cast<unsigned>(answer.status));
        check(phrase && answer.body == bytes_of(*phrase), "a refusal says its status in words");
    }
    if (answer.status == 204) {
        check(answer.body.empty(), "a stored snapshot is answered without a body");
    }
}

// One folder serves every run; it is emptied at the start of each run so that runs do not see each
// other's files.
const zuvo::fuzz::ScratchFolder& scratch() {
    static const zuvo::fuzz::ScratchFolder folder;
    return folder;
}

SchemeRequest reading() {
    return {"ota://localhost" + std::string(storage_carry_path), "GET", {}, {}};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path& root = scratch().path();
    scratch().empty();
    SchemeRequest first = reading();
    first.method = "POST";
    first.headers = {{"Origin", "app://localhost"}};
    first.body = bytes_of(stored_before);
    check(answer_storage_carry(first, root).status == 204, "the embedded page stores a snapshot");

    const SchemeRequest request = request_from(zuvo::fuzz::text_of(data, size));
    const SchemeResponse answer = answer_storage_carry(request, root);
    check(answer.status == expected_status(request), "the answer is the one the rules give");
    check_answer_form(answer);
    if (answer.status == 200) {
        check(answer.body == bytes_of(stored_before), "a reading answers the stored snapshot");
    }

    const SchemeResponse after = answer_storage_carry(reading(), root);
    check(after.status == 200 &&
              after.headers == SchemeHeaders{{"Content-Type", "application/json"}},
          "a snapshot is there to read");
    // After a 204 the stored bytes are the request body exactly; after any other status the
    // earlier snapshot still stands.
    check(after.body == (answer.status == 204 ? request.body : bytes_of(stored_before)),
          "the snapshot read is the last one stored");
    // No other file may remain in the folder after either request.
    check(scratch().names() ==
              std::vector<std::string>{storage_snapshot_path(root).filename().string()},
          "the snapshot is the only file left");
    // The permissions must be exactly owner read and write (0600), with no other bits.
    check(fs::status(storage_snapshot_path(root)).permissions() ==
              (fs::perms::owner_read | fs::perms::owner_write),
          "the snapshot is the user's alone");
    return 0;
}
