#pragma once

#include "appshell/plugins/secure_storage/secure_storage_plugin.hpp"
#include "appshell/testing/recording_app.hpp"

#include <chrono>
#include <filesystem>
#include <future>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <variant>

namespace secure_storage_test {

inline const char* const application_id = "com.zuvo.client.test";

// What a call answered: "resolved:<json>" or "rejected:<error>".
inline std::string describe(const appshell::InvokeAnswer& answer) {
    if (const auto* resolved = std::get_if<appshell::Resolved>(&answer)) {
        return "resolved:" + resolved->json;
    }
    return "rejected:" + std::get<appshell::Rejected>(answer).error;
}

// The plugin over a private data folder, called as the page calls it.
class PluginFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/secure-storage-test-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        data_dir_ = pattern;
        plugin_ = appshell::make_secure_storage_plugin(
            {.application_id = application_id, .data_dir = data_dir_});
        plugin_->setup(app_.handle);
    }

    void TearDown() override { std::filesystem::remove_all(data_dir_); }

    appshell::InvokeAnswer call_answer(const std::string& command, const std::string& args) {
        return call_payload(command, appshell::JsonArgs{args});
    }

    appshell::InvokeAnswer call_payload(const std::string& command,
                                        appshell::InvokePayload payload) {
        auto promise = std::make_shared<std::promise<appshell::InvokeAnswer>>();
        auto answered = promise->get_future();
        appshell::Invocation invocation{"plugin:secure-storage|" + command, std::move(payload),
                                        "main",
                                        appshell::Responder([promise](appshell::InvokeAnswer a) {
                                            promise->set_value(std::move(a));
                                        })};
        plugin_->invoke(command, std::move(invocation), app_.handle);
        if (answered.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
            return appshell::Rejected{"no answer"};
        }
        return answered.get();
    }

    std::string call(const std::string& command, const std::string& args) {
        return describe(call_answer(command, args));
    }

    std::filesystem::path credential_file() const { return data_dir_ / "credentials.json"; }

    std::filesystem::path data_dir_;
    appshell::testing::RecordingHandle app_ = appshell::testing::make_recording_handle();
    std::unique_ptr<appshell::Plugin> plugin_;
};

} // namespace secure_storage_test
