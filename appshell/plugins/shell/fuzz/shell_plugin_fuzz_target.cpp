// The shell plugin's two gates. A link is opened only when it is one http or https address
// with a host, handed on exactly as the page wrote it; any other is refused with a text that
// names it. The companion program is started only as the grant says: the sidecar
// "sidecar/daemon" with "--ui" and one of its three words, nothing else, no working folder
// or environment of the page's choosing; every refusal says why. And a validator admits an
// argument only as one of its "|" alternatives, whole.
//
// The input is the link, the JSON body of an execute call, and a validator and an argument
// (the input cut at its first NUL byte).

#include "appshell/plugins/shell/link_opener.hpp"
#include "appshell/plugins/shell/shell_plugin.hpp"
#include "appshell/testing/call_inline.hpp"
#include "appshell/testing/recording_app.hpp"
#include "common/fuzz/check.hpp"
#include "common/json/reader.hpp"

#include <algorithm>
#include <boost/url/parse.hpp>
#include <string>
#include <vector>

namespace {

using namespace appshell;
using zuvo::fuzz::check;
namespace json = zuvo::json;

const ShellScope granted{
    .allow = {{.name = "sidecar/daemon",
               .sidecar = true,
               .args = {"--ui", ArgValidator{"--daemon|--install|--uninstall"}}}}};

// With no folder of its own, an admitted start ends here, before anything runs.
constexpr std::string_view admitted =
    "failed to start a sidecar: the program's own folder is unknown";

bool lower_is(std::string_view text, std::string_view lower) {
    return std::ranges::equal(text, lower, [](char a, char b) {
        return (a >= 'A' && a <= 'Z' ? static_cast<char>(a + 32) : a) == b;
    });
}

void check_link(std::string_view link) {
    const auto answer = admit_link(link);
    if (!answer) {
        check(answer.error() == "only http and https links can be opened: " + std::string(link),
              "a refused link is named");
        return;
    }
    check(*answer == link, "a link is handed on as written");
    const auto parsed = boost::urls::parse_uri(link);
    check(parsed && (lower_is(parsed->scheme(), "http") || lower_is(parsed->scheme(), "https")),
          "only an http or https address opens");
    check(!parsed->encoded_host().empty(), "a link that opens names a host");
    check(std::ranges::none_of(link,
                               [](char c) {
                                   const auto byte = static_cast<unsigned char>(c);
                                   return byte <= 0x20 || byte >= 0x7F;
                               }),
          "a link that opens holds no blank, control or non-ASCII byte");
}

// The call's answer: the resolved JSON or the refusal, "" when none came.
std::string execute(std::string_view body) {
    static const testing::RecordingHandle app = testing::make_recording_handle();
    static const std::unique_ptr<Plugin> plugin = make_shell_plugin(granted, {});
    const std::string answer =
        testing::call_inline(*plugin, app.handle, "execute", JsonArgs{std::string(body)});
    check(answer != "unanswered", "an execute call is answered at once");
    return answer.starts_with('e') ? answer.substr(1) : "resolved " + answer.substr(1);
}

const std::string* text_at(const json::Value& object, std::string_view key) {
    const auto* value = object.find(key);
    return value ? value->if_string() : nullptr;
}

// Whether the body asks for exactly what the grant allows, read from the tree alone.
bool asks_for_the_grant(std::string_view body) {
    const auto tree = json::parse_value(body);
    if (!tree || !tree->if_object()) {
        return false;
    }
    const auto* program = text_at(*tree, "program");
    const auto* args = tree->find("args");
    const auto* options = tree->find("options");
    if (!program || *program != "sidecar/daemon" || !args || !args->if_array() || !options) {
        return false;
    }
    const auto& list = *args->if_array();
    const auto* sidecar = options->find("sidecar");
    const auto* second = list.size() == 2 ? list[1].if_string() : nullptr;
    return list.size() == 2 && list[0] == json::Value("--ui") && second &&
           (*second == "--daemon" || *second == "--install" || *second == "--uninstall") &&
           sidecar && sidecar->if_bool() && *sidecar->if_bool();
}

void check_execute(std::string_view body) {
    const std::string answer = execute(body);
    check(!answer.starts_with("resolved"), "nothing is started without a folder of its own");
    if (answer == admitted) {
        check(asks_for_the_grant(body), "only what the grant names is started");
        const auto tree = json::parse_value(body);
        const auto* options = tree->find("options");
        const auto unset = [&](std::string_view key) {
            const auto* value = options->find(key);
            return value == nullptr || value->is_null();
        };
        check(unset("cwd") && unset("env"), "no working folder or environment of the page's");
        return;
    }
    const bool says_why =
        answer.starts_with("program not allowed on the configured shell scope: ") ||
        answer.starts_with("invalid args `") ||
        answer == "the option `cwd` of execute is not supported" ||
        answer == "the option `env` of execute is not supported";
    check(says_why, "a refused start says why");
}

std::vector<std::string_view> alternatives(std::string_view validator) {
    std::vector<std::string_view> found;
    for (;;) {
        const auto bar = validator.find('|');
        found.push_back(validator.substr(0, bar));
        if (bar == std::string_view::npos) {
            return found;
        }
        validator.remove_prefix(bar + 1);
    }
}

void check_validator(std::string_view input) {
    const auto cut = input.find('\0');
    if (cut == std::string_view::npos) {
        return;
    }
    const std::string_view validator = input.substr(0, cut);
    const std::string argument(input.substr(cut + 1));
    const ShellScope scope{
        .allow = {{.name = "p", .args = {ArgValidator{std::string(validator)}}}}};
    const bool plain = validator.find_first_of(".^$*+?()[]{}\\") == std::string_view::npos;
    const auto listed_ones = alternatives(validator);
    const bool listed = std::ranges::find(listed_ones, argument) != listed_ones.end();
    check(admits(scope, "p", false, {argument}) == (plain && listed),
          "a validator admits its alternatives, whole, and nothing else");
    check(!admits(scope, "p", true, {argument}) && !admits(scope, "q", false, {argument}) &&
              !admits(scope, "p", false, {argument, argument}),
          "the program, its kind and the count of its arguments are matched too");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input = zuvo::fuzz::text_of(data, size);
    check_link(input);
    check_execute(input);
    check_validator(input);
    return 0;
}
