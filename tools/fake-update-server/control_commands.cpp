/*
 * Parses and runs one line of the fake update server's control protocol against a
 * FakeUpdateServer. split_words separates the command words from the key=value options. run picks
 * a handler by the first word, and each handler checks its own arguments, then calls the server's
 * setters. A handler returns either a value or an error text. Handlers take() the option keys they
 * know, so that no_more can reject any key left over. execute_control turns the outcome into "ok",
 * "ok VALUE" or "error: TEXT" and marks a successful bare "quit".
 */
#include "tools/fake-update-server/control_commands.hpp"

#include "tools/fake-update-server/offers.hpp"

#include <charconv>
#include <fmt/format.h>
#include <map>
#include <sstream>
#include <vector>

namespace zuvo::fake_update {

// The command reference exported through the header; its kind lists match what file_fault and the
// two kind maps in fault accept, so a change to either side needs the other.
const std::string_view control_help =
    R"(  publish DIR [version=V] [hash=HEX] [assets-url=PATH] [notes=TEXT]
                      offer the files below DIR as a signed bundle (version 1.0.0,
                      hash from the files, files under bundles/HASH unless given);
                      answers "ok HASH"
  withdraw            the bundle check answers 204; the files stay served
  release VERSION [file=PATH] [date=TEXT] [notes=TEXT]
                      offer a program release at the self-update check, its file
                      the bytes of PATH (default: a short text); answers
                      "ok URL", the release file's address
  fault check KIND    the bundle check: none | status CODE | bad-signature |
                      stall | cut-off | no-answer (the request is never answered)
  fault file PATH KIND
                      one file of the published bundle by its path, or "*" for
                      all: none | status CODE | unavailable N (503 for the next N
                      requests) | wrong-bytes | cut-off | stall | no-answer |
                      trickle N MS (the file in N pieces, MS apart) | late MS
                      (the file, answered MS after its request)
  fault release KIND  the self-update check: none | no-update | status CODE |
                      bad-signature (fails at download) | stall | hold (no
                      answer until an offer or a fault changes, then the
                      answer they make)
  fault release-file KIND
                      the release file, as for "fault file"
  requests            number of requests answered so far
  log [FROM]          the request log from entry FROM (from 0; default 0):
                      "ok N", then N lines "METHOD PATH STATUS"
  quit                remove the control socket and exit
A value holds no blank, except TEXT after "notes=", which takes the rest of
the line. Faults stay until changed; a stalled or unanswered request is held
until an offer or a fault changes, then its connection is closed.
)";

namespace {

using Answer = std::expected<std::string, std::string>;

// The words of a command and, for the commands that take them, its key=value options
// after the first argument ("notes=" takes the rest of the line).
struct Words {
    // The verb comes first, then the arguments in order. A word holding '=' lands here unless it
    // follows the first argument of publish or release.
    std::vector<std::string> positional;
    // std::less<> lets take look keys up by string_view without building a string.
    std::map<std::string, std::string, std::less<>> options;
};

// Example: "publish out version=2.0 notes=first cut" gives positional {publish, out} and options
// {notes: "first cut", version: "2.0"}.
Words split_words(std::string_view line) {
    Words words;
    // Only these two verbs take options; for fault, log and the rest, a word such as "a=b" stays
    // positional.
    const bool with_options = line.starts_with("publish ") || line.starts_with("release ");
    // Notes are cut off first so their text may hold blanks and '='; the 7 skips " notes=". If
    // notes comes before the first argument, that argument is swallowed into the notes, and the
    // command then fails its argument count.
    if (const auto notes = line.find(" notes="); with_options && notes != std::string_view::npos) {
        words.options["notes"] = std::string(line.substr(notes + 7));
        line = line.substr(0, notes);
    }
    std::istringstream in{std::string(line)};
    for (std::string word; in >> word;) {
        const auto equals = word.find('=');
        // A size above 1 means the verb and the first argument are already read. A repeated key
        // keeps its last value.
        if (with_options && equals != std::string::npos && words.positional.size() > 1) {
            words.options[word.substr(0, equals)] = word.substr(equals + 1);
        } else {
            words.positional.push_back(std::move(word));
        }
    }
    return words;
}

// Removing the key is what lets no_more spot unknown options once every known one has been taken;
// an absent key gives nullopt.
std::optional<std::string> take(Words& words, std::string_view key) {
    const auto found = words.options.find(key);
    if (found == words.options.end()) {
        return std::nullopt;
    }
    auto value = std::move(found->second);
    words.options.erase(found);
    return value;
}

// The map is ordered, so only the alphabetically first leftover key is named.
std::expected<void, std::string> no_more(const Words& words) {
    if (!words.options.empty()) {
        return std::unexpected("unknown option " + words.options.begin()->first);
    }
    return {};
}

// The whole text must be a decimal integer within [low, high], bounds included. Empty text, a '+'
// sign, trailing characters such as "42x", or a value out of range give nullopt.
std::optional<int> number(std::string_view text, int low, int high) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || value < low || value > high) {
        return std::nullopt;
    }
    return value;
}

// KIND [ARG] at positional[first...], for the file faults.
std::expected<FileFault, std::string> file_fault(const std::vector<std::string>& words,
                                                 std::size_t first) {
    using Kind = FileFault::Kind;
    // A missing kind or argument reads as empty, so the comparisons below need no bounds checks.
    // arity counts the kind word with its arguments.
    const auto kind = first < words.size() ? words[first] : "";
    const auto argument = first + 1 < words.size() ? words[first + 1] : "";
    const std::size_t arity = kind == "status" || kind == "unavailable" || kind == "late" ? 2
                              : kind == "trickle"                                         ? 3
                                                                                          : 1;
    // The word count must be exact, so missing or extra words fail here. Example: "fault file a.js
    // trickle 4 100" has first 3 and arity 3, six words in all. This check is also what makes
    // words[first + 2] in the trickle branch safe.
    if (words.size() != first + arity) {
        return std::unexpected("a file fault is none, status CODE, unavailable N, wrong-bytes, "
                               "cut-off, stall, no-answer, trickle N MS or late MS");
    }
    if (kind == "none") {
        return FileFault{};
    }
    if (kind == "status") {
        const auto code = number(argument, 100, 599);
        if (!code) {
            return std::unexpected("status takes a code from 100 to 599");
        }
        return FileFault{.kind = Kind::status, .status = *code};
    }
    if (kind == "unavailable") {
        // Zero is accepted; then no request gets a 503.
        const auto times = number(argument, 0, 1'000'000);
        if (!times) {
            return std::unexpected("unavailable takes a number of requests");
        }
        return FileFault{.kind = Kind::unavailable, .times = *times};
    }
    if (kind == "wrong-bytes") {
        return FileFault{.kind = Kind::wrong_bytes};
    }
    if (kind == "cut-off") {
        return FileFault{.kind = Kind::cut_off};
    }
    if (kind == "stall") {
        return FileFault{.kind = Kind::stall};
    }
    if (kind == "no-answer") {
        return FileFault{.kind = Kind::no_answer};
    }
    if (kind == "trickle") {
        // A trickle needs at least one piece; the pause may range from 0 to an hour.
        const auto pieces = number(argument, 1, 1'000'000);
        const auto pause = number(words[first + 2], 0, 3'600'000);
        if (!pieces || !pause) {
            return std::unexpected("trickle takes a number of pieces and a pause in milliseconds");
        }
        return FileFault{
            .kind = Kind::trickle, .times = *pieces, .pause = std::chrono::milliseconds(*pause)};
    }
    if (kind == "late") {
        const auto pause = number(argument, 0, 3'600'000);
        if (!pause) {
            return std::unexpected("late takes a pause in milliseconds");
        }
        return FileFault{.kind = Kind::late, .pause = std::chrono::milliseconds(*pause)};
    }
    return std::unexpected("unknown file fault " + kind);
}

// The status-coded faults of the two checks: KIND [CODE].
template <class Fault>
std::expected<Fault, std::string>
check_fault(const std::vector<std::string>& words,
            const std::map<std::string, typename Fault::Kind, std::less<>>& kinds,
            std::string_view usage) {
    // The kind is at index 2, as in "fault check KIND". "status" is not in the kind maps, so it is
    // handled here, with its code at index 3.
    const auto kind = words.size() > 2 ? words[2] : "";
    const bool coded = kind == "status";
    if (words.size() != (coded ? 4u : 3u)) {
        return std::unexpected(std::string(usage));
    }
    if (coded) {
        const auto code = number(words[3], 100, 599);
        if (!code) {
            return std::unexpected("status takes a code from 100 to 599");
        }
        return Fault{.kind = Fault::Kind::status, .status = *code};
    }
    const auto found = kinds.find(kind);
    if (found == kinds.end()) {
        return std::unexpected(std::string(usage));
    }
    return Fault{.kind = found->second};
}

// The words must be exactly the verb and DIR. All options are taken and checked before any file is
// read, and the answer is the bundle hash, whether it was given or computed.
Answer publish(FakeUpdateServer& server, Words words) {
    if (words.positional.size() != 2) {
        return std::unexpected("publish takes a folder");
    }
    FolderBundleOptions options;
    options.version = take(words, "version").value_or("1.0.0");
    options.bundle_hash = take(words, "hash");
    options.assets_url = take(words, "assets-url");
    options.release_notes = take(words, "notes");
    if (auto checked = no_more(words); !checked) {
        return std::unexpected(checked.error());
    }
    // An error from reading the folder is passed through as the answer.
    auto bundle = bundle_from_folder(words.positional[1], std::move(options));
    if (!bundle) {
        return std::unexpected(bundle.error());
    }
    server.publish(*bundle);
    return bundle->bundle_hash;
}

// The file option is taken before the release is built; date and notes are then set on the result.
// no_more runs only after the release file was read, but still before anything is published.
Answer release(FakeUpdateServer& server, Words words) {
    if (words.positional.size() != 2) {
        return std::unexpected("release takes a version");
    }
    const auto file = take(words, "file");
    auto offered = release_from_file(
        words.positional[1], file ? std::optional<std::filesystem::path>(*file) : std::nullopt);
    if (!offered) {
        return std::unexpected(offered.error());
    }
    offered->pub_date = take(words, "date");
    offered->notes = take(words, "notes");
    if (auto checked = no_more(words); !checked) {
        return std::unexpected(checked.error());
    }
    server.publish_release(std::move(*offered));
    // release_file_url is the release base URL plus /releases/VERSION/FILE. It is empty only when
    // no release is offered, which execute_control turns into a bare "ok".
    return server.release_file_url().value_or("");
}

// Applies a fault that was read, or answers why it was not.
template <class Fault, class Apply>
Answer apply_fault(const std::expected<Fault, std::string>& chosen, Apply apply) {
    // A fault that was read and applied answers an empty value, which becomes a bare "ok".
    if (!chosen) {
        return std::unexpected(chosen.error());
    }
    apply(*chosen);
    return "";
}

Answer fault(FakeUpdateServer& server, const Words& words) {
    using Check = CheckFault::Kind;
    using Release = ReleaseFault::Kind;
    const auto& w = words.positional;
    // A missing target reads as empty and falls through to the final usage error.
    const auto target = w.size() > 1 ? w[1] : "";
    if (target == "check") {
        return apply_fault(
            check_fault<CheckFault>(
                w,
                {{"none", Check::none},
                 {"bad-signature", Check::bad_signature},
                 {"stall", Check::stall},
                 {"cut-off", Check::cut_off},
                 {"no-answer", Check::no_answer}},
                "a check fault is none, status CODE, bad-signature, stall, cut-off or no-answer"),
            [&](CheckFault chosen) { server.set_check_fault(chosen); });
    }
    if (target == "release") {
        return apply_fault(
            check_fault<ReleaseFault>(
                w,
                {{"none", Release::none},
                 {"no-update", Release::no_update},
                 {"bad-signature", Release::bad_signature},
                 {"stall", Release::stall},
                 {"hold", Release::hold}},
                "a release fault is none, no-update, status CODE, bad-signature, stall or hold"),
            [&](ReleaseFault chosen) { server.set_release_fault(chosen); });
    }
    // "fault release-file KIND" puts the kind at index 2.
    if (target == "release-file") {
        return apply_fault(file_fault(w, 2),
                           [&](FileFault chosen) { server.set_release_file_fault(chosen); });
    }
    // "fault file" needs a path before the kind, so the kind starts at index 3.
    if (target == "file" && w.size() > 2) {
        const auto chosen = file_fault(w, 3);
        if (!chosen) {
            return std::unexpected(chosen.error());
        }
        // set_file_fault returns false both when no bundle is published and when no file has that
        // path. "*" selects every file.
        if (!server.set_file_fault(w[2], *chosen)) {
            return std::unexpected("the published bundle has no file " + w[2]);
        }
        return "";
    }
    return std::unexpected("fault takes check, file PATH, release or release-file");
}

Answer show_log(const FakeUpdateServer& server, const Words& words) {
    // A copy is taken once, so the count and the lines agree even while requests keep arriving.
    const auto log = server.request_log();
    std::size_t from = 0;
    if (words.positional.size() == 2) {
        const auto start = number(words.positional[1], 0, 1'000'000'000);
        if (!start) {
            return std::unexpected("log takes the number of the first entry");
        }
        // A FROM past the end is clamped. With 5 entries, "log 9" answers "0", and "log 3" answers
        // "2" followed by entries 3 and 4.
        from = std::min<std::size_t>(static_cast<std::size_t>(*start), log.size());
    } else if (words.positional.size() > 2) {
        return std::unexpected("log takes at most the number of the first entry");
    }
    // The first line is the count. The entries follow on lines joined by "\n", and execute_control
    // puts "ok " before the whole text.
    std::string text = std::to_string(log.size() - from);
    for (std::size_t i = from; i < log.size(); ++i) {
        text += "\n" + log[i].text();
    }
    return text;
}

Answer run(FakeUpdateServer& server, std::string_view line) {
    auto words = split_words(line);
    // An empty line gives the verb "", which ends in the unknown-command error.
    const auto verb = words.positional.empty() ? "" : words.positional[0];
    // Commands that take no argument require the verb alone; extra words make them fall through to
    // the unknown-command error.
    const bool bare = words.positional.size() == 1;
    if (verb == "publish") {
        return publish(server, std::move(words));
    }
    if (verb == "release") {
        return release(server, std::move(words));
    }
    if (verb == "fault") {
        return fault(server, words);
    }
    if (verb == "log") {
        return show_log(server, words);
    }
    if (verb == "withdraw" && bare) {
        server.withdraw();
        return "";
    }
    if (verb == "requests" && bare) {
        return std::to_string(server.request_log().size());
    }
    // quit changes nothing here; execute_control flags it after the answer.
    if (verb == "quit" && bare) {
        return "";
    }
    return std::unexpected(fmt::format("unknown command: {}", line));
}

} // namespace

// Errors become "error: TEXT" and never set quit.
control_socket::Answer execute_control(FakeUpdateServer& server, std::string_view line) {
    const auto answer = run(server, line);
    if (!answer) {
        return {.text = "error: " + answer.error()};
    }
    // The line is split again because run's answer does not say which verb ran. Only a bare "quit"
    // has exactly these positional words, and run has already accepted it.
    const bool quit = split_words(line).positional == std::vector<std::string>{"quit"};
    return {.text = answer->empty() ? "ok" : "ok " + *answer, .quit = quit};
}

} // namespace zuvo::fake_update
