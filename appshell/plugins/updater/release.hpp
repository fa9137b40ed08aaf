// The update server's answer to a check: the offered release and where to get it.
//
// The answer is a JSON object with "version" (a semantic version), optional "notes"
// and "pub_date" texts, and either "url" and "signature" (the base64 text of the
// file's signature) or "platforms", an object whose entry for "<target>-<arch>"
// holds those two.
#pragma once

#include "common/util/semver.hpp"

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace appshell::updater {

struct Release {
    std::string version;
    zuvo::SemVer semver;
    std::optional<std::string> notes;
    std::optional<std::string> pub_date;
    std::string url;
    std::string signature;
};

// `platform` is "<target>-<arch>", the entry the "platforms" form is read for.
std::expected<Release, std::string> read_release(std::string_view body, std::string_view platform);

// The endpoint template with {{target}}, {{arch}} and {{current_version}} replaced.
std::string fill_endpoint(std::string_view endpoint_template, std::string_view target,
                          std::string_view arch, std::string_view current_version);

} // namespace appshell::updater
