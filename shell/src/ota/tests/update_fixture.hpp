#pragma once

// A bundle manager over a fresh data folder, talking to a fake update server on
// loopback, with a way to see every file the test root holds.
#include "shell/src/ota/ota_setup.hpp"
#include "shell/src/ota/tests/test_support.hpp"
#include "tools/fake-update-server/fake_update_server.hpp"

#include <gtest/gtest.h>
#include <map>

namespace zuvo::ota::testing {

using fake_update::Bundle;
using fake_update::BundleFile;
using fake_update::FakeUpdateServer;
using fake_update::FileFault;

// Every file and folder below `root` by its generic relative path; a folder maps to "/".
inline std::map<std::string, std::string> tree_of(const std::filesystem::path& root) {
    std::map<std::string, std::string> tree;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(root, error);
         it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        const auto name = std::filesystem::relative(it->path(), root).generic_string();
        tree[name] = it->is_directory() ? "/" : read_text(it->path());
    }
    return tree;
}

struct UpdateFixture : ::testing::Test {
    TempDir temp;
    std::filesystem::path data = temp.path() / "data";
    std::filesystem::path ota = data / "ota";
    appshell::testing::RecordingHandle app = appshell::testing::make_recording_handle(data);
    FakeUpdateServer server;

    OtaSettings settings() const {
        return {server.base_url(), server.app_identifier(), server.check_segment(),
                fake_update::test_public_key()};
    }
    std::shared_ptr<OtaManager> make(OtaState state = {}) { return make(state, settings()); }
    std::shared_ptr<OtaManager> make(OtaState state, OtaSettings with) {
        return std::make_shared<OtaManager>(app.handle, std::move(state), make_ota_http_client(),
                                            std::move(with));
    }
    std::filesystem::path bundle(std::string_view hash) const { return ota / "bundles" / hash; }
};

} // namespace zuvo::ota::testing
