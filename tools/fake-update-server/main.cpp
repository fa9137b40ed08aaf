// The fake bundle update server as a program: serves one folder as a signed bundle on
// loopback, prints its base address and runs until it is stopped.
#include "tools/fake-update-server/fake_update_server.hpp"

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <pthread.h>
#include <sstream>
#include <string_view>

namespace {

constexpr const char* usage = R"(usage: fake-update-server --dir DIR --bundle-hash HEX [options]

Serves every file below DIR as one bundle signed with the test build's key, and
prints the base address (http://127.0.0.1:PORT) on the first line.

  --version TEXT      the bundle's version (default 1.0.0)
  --assets-url PATH   where the files lie below /updates/ (default bundles/HEX)
  --no-update         answer the check with 204
  --stall             send half of every file, then hold the connection
  --help              this text
)";

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

} // namespace

int main(int argc, char** argv) {
    using zuvo::fake_update::Bundle;
    std::filesystem::path dir;
    Bundle bundle{.version = "1.0.0", .bundle_hash = "", .assets_url = "", .files = {}};
    bool no_update = false;
    bool stall = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const bool has_value = i + 1 < argc;
        if (arg == "--dir" && has_value) {
            dir = argv[++i];
        } else if (arg == "--bundle-hash" && has_value) {
            bundle.bundle_hash = argv[++i];
        } else if (arg == "--version" && has_value) {
            bundle.version = argv[++i];
        } else if (arg == "--assets-url" && has_value) {
            bundle.assets_url = argv[++i];
        } else if (arg == "--no-update") {
            no_update = true;
        } else if (arg == "--stall") {
            stall = true;
        } else {
            std::fputs(usage, arg == "--help" ? stdout : stderr);
            return arg == "--help" ? 0 : 2;
        }
    }
    std::error_code error;
    if (dir.empty() || bundle.bundle_hash.empty() || !std::filesystem::is_directory(dir, error)) {
        std::fputs(usage, stderr);
        return 2;
    }
    if (bundle.assets_url.empty()) {
        bundle.assets_url = "bundles/" + bundle.bundle_hash;
    }
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
        if (entry.is_regular_file()) {
            bundle.files.push_back({std::filesystem::relative(entry.path(), dir).generic_string(),
                                    read_file(entry.path())});
        }
    }

    // Blocked before the server's thread starts, so that only sigwait sees them.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);

    zuvo::fake_update::FakeUpdateServer server;
    server.publish(bundle);
    if (no_update) {
        server.answer_no_update();
    }
    if (stall) {
        for (const auto& file : bundle.files) {
            server.set_fault(file.digest(), {.kind = zuvo::fake_update::FileFault::Kind::stall});
        }
    }
    std::cout << server.base_url() << std::endl;

    int received = 0;
    sigwait(&stop, &received);
    return 0;
}
