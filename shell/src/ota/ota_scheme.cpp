#include "shell/src/ota/ota_scheme.hpp"

#include "appshell/core/task_runtime.hpp"
#include "shell/src/ota/file_io.hpp"
#include "shell/src/ota/mime_table.hpp"
#include "shell/src/ota/ota_manager.hpp"
#include "shell/src/ota/ota_paths.hpp"
#include "shell/src/ota/storage_carry.hpp"

#include <optional>

namespace zuvo::ota {

namespace {

// The path of the URI as it travels (no percent-decoding): what follows the
// authority, up to the query. A URI without a path gives "/".
std::string_view uri_path(std::string_view uri) {
    std::string_view rest;
    if (const auto scheme_end = uri.find("://"); scheme_end != std::string_view::npos) {
        rest = uri.substr(scheme_end + 3);
        rest = rest.substr(std::min(rest.find_first_of("/?"), rest.size()));
    } else if (const auto colon = uri.find(':'); colon != std::string_view::npos) {
        rest = uri.substr(colon + 1);
    } else {
        rest = uri;
    }
    rest = rest.substr(0, std::min(rest.find('?'), rest.size()));
    return rest.empty() ? std::string_view("/") : rest;
}

bool is_forbidden(std::string_view path) {
    const bool has_drive =
        path.size() >= 2 && path[1] == ':' &&
        ((path[0] >= 'a' && path[0] <= 'z') || (path[0] >= 'A' && path[0] <= 'Z'));
    return path.find("..") != std::string_view::npos || path.find('\\') != std::string_view::npos ||
           path.starts_with('/') || has_drive;
}

SchemeResponse plain_text(int status, std::string_view text) {
    return {status, {{"Content-Type", "text/plain"}}, {text.begin(), text.end()}};
}

} // namespace

SchemeResponse answer_ota_request(std::string_view uri, const OtaManager* manager) {
    auto path = uri_path(uri);
    if (path.starts_with('/')) {
        path.remove_prefix(1);
    }
    if (path.empty()) {
        path = "index.html";
    }
    // Refused before anything else, bundle or not.
    if (is_forbidden(path)) {
        return plain_text(403, "Forbidden");
    }
    const auto not_found = plain_text(404, "Not Found");
    if (manager == nullptr) {
        return not_found;
    }
    // Only a regular file reached without a link: one planted in the bundle leads nowhere.
    const auto file = manager->open_bundle_asset(path);
    if (!file) {
        return not_found;
    }
    auto bytes = read_whole_file(*file);
    if (!bytes) {
        return not_found;
    }
    const auto type = mime_type_for_extension(path_extension(path));
    return {200, {{"Content-Type", std::string(type)}}, std::move(*bytes)};
}

boost::asio::awaitable<void> serve_ota_asset(SchemeRequest request, SchemeResponder responder) {
    const auto manager = get_ota_manager();
    // The local-storage carry's path comes before the bundle, so no file can shadow it.
    if (uri_path(request.uri) == storage_carry_path) {
        responder(manager ? answer_storage_carry(request, ota_dir(manager->app_handle()))
                          : plain_text(404, "Not Found"));
        co_return;
    }
    responder(answer_ota_request(request.uri, manager.get()));
    co_return;
}

void ota_scheme_handler(SchemeRequest request, SchemeContext, SchemeResponder responder) {
    appshell::spawn_task(serve_ota_asset(std::move(request), std::move(responder)));
}

} // namespace zuvo::ota
