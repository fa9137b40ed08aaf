#include "appshell/plugins/secure_storage/secure_storage_plugin.hpp"

#include "appshell/core/command_arguments.hpp"
#include "appshell/core/task_runtime.hpp"
#include "appshell/plugins/secure_storage/protected_storage.hpp"
#include "common/json/record.hpp"
#include "common/json/writer.hpp"

#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <expected>
#include <fmt/format.h>

namespace appshell {
namespace {

using secure_storage::CredentialFile;
using secure_storage::ProtectedStorage;
using secure_storage::SecretService;

enum class Operation { get, set, remove };

struct Request {
    Operation operation;
    std::string key;
    std::string value;
};

namespace json = zuvo::json;

// A key: any text but one with a NUL, since Secret Service attributes end there and such a
// key would meet another one.
std::expected<std::string, std::string> key_text(std::string_view text) {
    if (text.find('\0') != std::string_view::npos) {
        return std::unexpected("a key must not contain the character U+0000");
    }
    return std::string(text);
}

// A value to store: its refusal names only the kind met, since the value may be a secret.
struct SecretTextReader {
    using value_type = std::string;
    json::Result<std::string> read(const json::Value& value) const {
        if (const std::string* text = value.if_string()) {
            return *text;
        }
        return std::unexpected(json::custom_error(
            fmt::format("invalid type: {}, expected a string", kind_name(value))));
    }

    static std::string_view kind_name(const json::Value& value) {
        if (value.is_null()) {
            return "null";
        }
        if (value.if_bool()) {
            return "boolean";
        }
        if (value.if_unsigned() || value.if_signed()) {
            return "integer";
        }
        if (value.if_double()) {
            return "floating point";
        }
        return value.if_array() ? "sequence" : "map";
    }
};

std::expected<Request, std::string> read_request(std::string_view command,
                                                 const Invocation& invocation) {
    Operation operation{};
    if (command == "get") {
        operation = Operation::get;
    } else if (command == "set") {
        operation = Operation::set;
    } else if (command == "delete") {
        operation = Operation::remove;
    } else {
        return std::unexpected(fmt::format("Command {} not found", invocation.command));
    }
    const CommandArguments args(std::string(command), invocation.payload);
    auto key = args.read("key", json::string_as<std::string>("a string", key_text));
    if (!key) {
        return std::unexpected(std::move(key.error()));
    }
    Request request{operation, std::move(*key), {}};
    if (operation == Operation::set) {
        auto value = args.read("value", SecretTextReader{});
        if (!value) {
            return std::unexpected(std::move(value.error()));
        }
        request.value = std::move(*value);
    }
    return request;
}

InvokeAnswer carry_out(const ProtectedStorage& storage, const Request& request) {
    switch (request.operation) {
    case Operation::get:
        if (auto value = storage.get(request.key)) {
            return Resolved{*value ? zuvo::json::quote(**value) : std::string("null")};
        } else {
            return Rejected{fmt::format("Failed to read credential: {}", value.error())};
        }
    case Operation::set:
        if (auto stored = storage.set(request.key, request.value); !stored) {
            return Rejected{fmt::format("Failed to store credential: {}", stored.error())};
        }
        return Resolved{"null"};
    case Operation::remove:
        if (auto removed = storage.remove(request.key); !removed) {
            return Rejected{fmt::format("Failed to delete credential: {}", removed.error())};
        }
        return Resolved{"null"};
    }
    return Rejected{"Unknown operation"};
}

class SecureStoragePlugin : public Plugin {
  public:
    explicit SecureStoragePlugin(SecureStorageSettings settings) : settings_(std::move(settings)) {}

    std::string name() const override { return "secure-storage"; }

    void setup(const AppHandle& app) override {
        auto folder = settings_.data_dir
                          ? std::expected<std::filesystem::path, std::string>(*settings_.data_dir)
                          : app.app_data_dir();
        if (!folder) {
            storage_ = std::make_shared<Storage>(
                std::unexpected(fmt::format("Failed to get app data dir: {}", folder.error())));
        } else {
            CredentialFile file(*folder / CredentialFile::file_name);
            storage_ = std::make_shared<Storage>(
                settings_.file_only
                    ? ProtectedStorage::file_only(std::move(file))
                    : ProtectedStorage(SecretService(settings_.application_id), std::move(file)));
        }
        strand_.emplace(boost::asio::make_strand(task_runtime().blocking_executor()));
    }

    void invoke(std::string_view command, Invocation invocation, const AppHandle& app) override {
        auto request = read_request(command, invocation);
        if (!request) {
            invocation.responder.reject(std::move(request.error()));
            return;
        }
        if (!storage_) {
            setup(app);
        }
        // The strand keeps the calls in their order and the file to one writer.
        boost::asio::post(*strand_, [storage = storage_, request = std::move(*request),
                                     responder = std::move(invocation.responder)] {
            if (!*storage) {
                responder.reject(storage->error());
                return;
            }
            responder.answer(carry_out(**storage, request));
        });
    }

  private:
    using Storage = std::expected<ProtectedStorage, std::string>;

    SecureStorageSettings settings_;
    std::shared_ptr<const Storage> storage_;
    std::optional<boost::asio::strand<boost::asio::any_io_executor>> strand_;
};

} // namespace

std::unique_ptr<Plugin> make_secure_storage_plugin(SecureStorageSettings settings) {
    return std::make_unique<SecureStoragePlugin>(std::move(settings));
}

} // namespace appshell
