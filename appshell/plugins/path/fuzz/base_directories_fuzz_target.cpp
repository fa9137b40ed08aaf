// The base folders from XDG_DATA_HOME, HOME and TMPDIR: each is the first variable of its
// rule that names an absolute path, else its default (a refusal with its text for the data
// folder, which has none); and the page, asking for a folder, gets one JSON text that names
// that folder, or that refusal, or one saying that its name is no UTF-8 text.

#include "appshell/plugins/path/base_directories.hpp"
#include "appshell/plugins/path/path_plugin.hpp"
#include "appshell/plugins/path/path_text.hpp"
#include "appshell/testing/call_inline.hpp"
#include "appshell/testing/recording_app.hpp"
#include "common/fuzz/check.hpp"
#include "common/fuzz/environment.hpp"
#include "common/json/reader.hpp"
#include "common/json/utf8.hpp"

#include <optional>
#include <string>

namespace {

using namespace appshell;
using zuvo::fuzz::check;
namespace fs = std::filesystem;

bool absolute(const std::optional<std::string>& value) {
    return value && value->starts_with('/');
}

// The resolved JSON of `resolve_directory` for the folder, or the refusal.
std::expected<std::string, std::string> asked(std::string_view directory) {
    static const testing::RecordingHandle app = testing::make_recording_handle();
    static const std::unique_ptr<Plugin> plugin = make_path_plugin();
    const std::string body = R"({"directory":")" + std::string(directory) + R"("})";
    const std::string answer =
        testing::call_inline(*plugin, app.handle, "resolve_directory", JsonArgs{body});
    check(answer != "unanswered", "the page's question is answered at once");
    if (answer.starts_with('r')) {
        return answer.substr(1);
    }
    return std::unexpected(answer.substr(1));
}

void check_page_sees(std::string_view directory,
                     const std::expected<fs::path, std::string>& folder) {
    const auto answer = asked(directory);
    if (!folder) {
        check(!answer && answer.error() == folder.error(), "the page gets the folder's refusal");
        return;
    }
    if (!zuvo::json::is_utf8(folder->native())) {
        check(!answer &&
                  answer.error() == "The " + std::string(directory) + " folder's path is not UTF-8",
              "a folder that the page's texts cannot name is refused");
        return;
    }
    check(answer.has_value(), "the page gets a folder that there is");
    const auto text = zuvo::json::parse_value(*answer);
    check(text && text->if_string(), "the page gets one JSON text");
    check(*text->if_string() == normalize_path(folder->string()), "the text names the folder");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto values = zuvo::fuzz::set_environment(zuvo::fuzz::text_of(data, size),
                                                    {"XDG_DATA_HOME", "HOME", "TMPDIR"});
    const auto& [data_home, home, temp] = std::tie(values[0], values[1], values[2]);

    const auto local = local_data_dir();
    if (absolute(data_home)) {
        check(local && *local == fs::path(*data_home), "an absolute XDG_DATA_HOME is the folder");
    } else if (absolute(home)) {
        check(local && *local == fs::path(*home) / ".local" / "share",
              "else the folder lies in the home folder");
    } else {
        check(!local && !local.error().empty(), "with neither, the folder is refused with a text");
    }
    const fs::path temporary = temp_dir();
    check(temporary == (absolute(temp) ? fs::path(*temp) : fs::path("/tmp")),
          "the temporary folder is an absolute TMPDIR, else /tmp");

    check_page_sees("localData", local);
    check_page_sees("temp", temporary);
    return 0;
}
