// The ota scheme's request path to file mapping, on a scratch bundle store with links,
// folders and a pipe in and around the active bundle. Every answer is 200, 403 or 404 with
// its one header; a 200 body is the bytes of a regular file of the bundle reached without a
// link (found by walking the tree without following any), and the one the path names; what
// the start-up step resolves lies inside the bundle with no link on the way; and a store
// whose bundle folder or "bundles" folder is a link serves nothing.

#include "appshell/testing/recording_app.hpp"
#include "common/fuzz/check.hpp"
#include "common/fuzz/scratch_folder.hpp"
#include "shell/src/ota/ota_manager.hpp"
#include "shell/src/ota/ota_scheme.hpp"
#include "shell/src/ota/ota_setup.hpp"

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace zuvo::ota;
using zuvo::fuzz::check;

constexpr const char* active = "ab12";

// A file whose content is its own path inside the bundle, so a body names its file.
void put(const fs::path& bundle, const std::string& relative) {
    fs::create_directories((bundle / relative).parent_path());
    std::ofstream(bundle / relative, std::ios::binary) << relative;
}

// A data folder with one store whose active bundle folder is `bundle`.
struct Store {
    appshell::testing::RecordingHandle app;
    std::unique_ptr<OtaManager> manager;
    fs::path bundle;

    explicit Store(const fs::path& data)
        : app(appshell::testing::make_recording_handle(data)),
          manager(
              std::make_unique<OtaManager>(app.handle, OtaState{active}, make_ota_http_client())),
          bundle(data / "ota" / "bundles" / active) {}
};

struct Scratch {
    // First, so that it outlasts the stores inside it.
    zuvo::fuzz::ScratchFolder top;
    std::unique_ptr<Store> sound;
    std::unique_ptr<Store> bundle_linked;
    std::unique_ptr<Store> bundles_linked;
    // The sound bundle's regular files, reached without a link: path to content.
    std::map<std::string, std::string> served;

    Scratch() {
        const auto outside = top.path() / "outside";
        put(outside, "secret");
        put(outside, "index.html");
        put(outside / "bundles" / active, "index.html");

        sound = std::make_unique<Store>(top.path() / "sound");
        const auto& bundle = sound->bundle;
        for (const char* file : {"index.html", "main.js", "assets/app.js", "assets/deep/x.css",
                                 "assets/My%20File.png", ".hidden", "file.", "data.qqq", "X.PNG",
                                 "a b.txt", "folder/index.html", ".zuvo/local-storage"}) {
            put(bundle, file);
        }
        fs::create_symlink(outside / "secret", bundle / "linkout");
        fs::create_directory_symlink(outside, bundle / "linkdir");
        fs::create_symlink("index.html", bundle / "alias.html");
        fs::create_directory_symlink("..", bundle / "assets" / "up");
        fs::create_directory_symlink(bundle / "assets", bundle / "assets-link");
        check(::mkfifo((bundle / "pipe.js").c_str(), 0600) == 0, "a pipe can be made");
        for (auto it = fs::recursive_directory_iterator(bundle);
             it != fs::recursive_directory_iterator(); ++it) {
            if (it->symlink_status().type() == fs::file_type::regular) {
                const auto relative = it->path().lexically_relative(bundle).generic_string();
                served[relative] = relative;
            }
        }

        bundle_linked = std::make_unique<Store>(top.path() / "bundle-linked");
        fs::create_directories(bundle_linked->bundle.parent_path());
        fs::create_directory_symlink(outside, bundle_linked->bundle);

        bundles_linked = std::make_unique<Store>(top.path() / "bundles-linked");
        fs::create_directories(bundles_linked->bundle.parent_path().parent_path());
        fs::create_directory_symlink(outside / "bundles", bundles_linked->bundle.parent_path());
    }
};

Scratch& scratch() {
    static Scratch made;
    return made;
}

std::string text_of(const std::vector<std::uint8_t>& body) {
    return {body.begin(), body.end()};
}

void check_answer(const SchemeResponse& response, std::string_view uri, const Scratch& s,
                  bool may_serve) {
    check(response.headers.size() == 1 && response.headers[0].first == "Content-Type",
          "an answer has exactly one header, its type");
    const auto body = text_of(response.body);
    if (response.status == 403 || response.status == 404) {
        check(response.headers[0].second == "text/plain" &&
                  body == (response.status == 403 ? "Forbidden" : "Not Found"),
              "a refusal is plain text with its fixed body");
        return;
    }
    check(response.status == 200, "the status is 200, 403 or 404");
    check(may_serve, "a store reached through a link serves nothing");
    const auto file = s.served.find(body);
    check(file != s.served.end(), "a body is a regular file of the bundle reached without a link");
    const auto name = fs::path(file->first).filename().string();
    check(uri.find(name) != std::string_view::npos || file->first == "index.html",
          "the file served is the one the path names, or the start page");
}

// What the start-up step resolves is none, or a regular file inside the bundle with no link
// between the bundle's folder and it.
void check_resolved(const Store& store, std::string_view relative) {
    const auto resolved = store.manager->resolve_bundle_asset(relative);
    if (!resolved) {
        return;
    }
    const auto inside = resolved->lexically_relative(store.bundle);
    check(!inside.empty() && *inside.begin() != "..", "a resolved file lies inside the bundle");
    check(fs::symlink_status(store.bundle).type() == fs::file_type::directory,
          "the bundle's folder is no link");
    auto walked = store.bundle;
    for (const auto& part : inside) {
        check(part != "..", "no step leaves the bundle");
        walked /= part;
        check(!fs::is_symlink(fs::symlink_status(walked)), "no link is followed");
    }
    check(fs::symlink_status(walked).type() == fs::file_type::regular,
          "a resolved file is a regular file");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto& s = scratch();
    const std::string_view input = zuvo::fuzz::text_of(data, size);
    // The input as the whole address, and as the path behind the scheme's origin.
    const std::string behind_origin = "ota://localhost/" + std::string(input);
    for (const std::string_view uri : {input, std::string_view(behind_origin)}) {
        check_answer(answer_ota_request(uri, s.sound->manager.get()), uri, s, true);
        check_answer(answer_ota_request(uri, s.bundle_linked->manager.get()), uri, s, false);
        check_answer(answer_ota_request(uri, s.bundles_linked->manager.get()), uri, s, false);
    }
    check_resolved(*s.sound, input);
    check(!s.bundle_linked->manager->resolve_bundle_asset(input) &&
              !s.bundles_linked->manager->resolve_bundle_asset(input),
          "nothing resolves through a linked store");
    return 0;
}
