/*
 * Turns the update server's JSON answer into a Release and builds the check URL from the endpoint
 * template. read_release parses the body, then read_release_object reads the fields in a fixed
 * order — version, notes, pub_date, then url and signature from the top level or the platform's
 * entry — and stops at the first fault. Every fault comes back with the same "Invalid update
 * answer: " prefix. fill_endpoint substitutes the three placeholders one after the other.
 */
#include "appshell/plugins/updater/release.hpp"

#include "common/json/reader.hpp"

#include <fmt/format.h>

namespace appshell::updater {

namespace {

using zuvo::json::Value;

// An absent key and a value that is no string give different errors, each naming the field.
std::expected<std::string, std::string> required_text(const Value& object, std::string_view key) {
    const Value* value = object.find(key);
    if (value == nullptr) {
        return std::unexpected(fmt::format("missing field `{}`", key));
    }
    const std::string* text = value->if_string();
    if (text == nullptr) {
        return std::unexpected(fmt::format("field `{}` is not a string", key));
    }
    return *text;
}

// An absent key and JSON null both read as no text; any other value that is no string is an error.
std::expected<std::optional<std::string>, std::string> optional_text(const Value& object,
                                                                     std::string_view key) {
    const Value* value = object.find(key);
    if (value == nullptr || value->is_null()) {
        return std::nullopt;
    }
    const std::string* text = value->if_string();
    if (text == nullptr) {
        return std::unexpected(fmt::format("field `{}` is not a string", key));
    }
    return *text;
}

// The first fault ends the read, so an answer lacking both version and url reports only the
// version.
std::expected<Release, std::string> read_release_object(const Value& answer,
                                                        std::string_view platform) {
    if (answer.if_object() == nullptr) {
        return std::unexpected("not a JSON object");
    }
    Release release;
    auto version = required_text(answer, "version");
    if (!version) {
        return std::unexpected(version.error());
    }
    // The version must parse as a semantic version: "v1.0" fails with "version `v1.0`: " followed
    // by the parser's text. The text and the parsed form are both kept.
    auto semver = zuvo::parse_semver(*version);
    if (!semver) {
        return std::unexpected(fmt::format("version `{}`: {}", *version, semver.error()));
    }
    release.version = std::move(*version);
    release.semver = std::move(*semver);

    auto notes = optional_text(answer, "notes");
    if (!notes) {
        return std::unexpected(notes.error());
    }
    release.notes = std::move(*notes);
    auto pub_date = optional_text(answer, "pub_date");
    if (!pub_date) {
        return std::unexpected(pub_date.error());
    }
    release.pub_date = std::move(*pub_date);

    // With "platforms" present, url and signature come only from its entry named `platform`, e.g.
    // "windows-x86_64", and any top-level ones are ignored; without it they come from the top
    // level.
    const Value* source = &answer;
    if (const Value* platforms = answer.find("platforms"); platforms != nullptr) {
        source = platforms->find(platform);
        if (source == nullptr || source->if_object() == nullptr) {
            return std::unexpected(fmt::format("no release for platform `{}`", platform));
        }
    }
    auto url = required_text(*source, "url");
    if (!url) {
        return std::unexpected(url.error());
    }
    auto signature = required_text(*source, "signature");
    if (!signature) {
        return std::unexpected(signature.error());
    }
    release.url = std::move(*url);
    release.signature = std::move(*signature);
    return release;
}

// Searching resumes after the inserted value, so a value that itself contains the placeholder is
// not replaced again and the loop ends.
void replace_all(std::string& text, std::string_view placeholder, std::string_view value) {
    for (auto at = text.find(placeholder); at != std::string::npos;
         at = text.find(placeholder, at + value.size())) {
        text.replace(at, placeholder.size(), value);
    }
}

} // namespace

// Both kinds of fault, unparsable JSON and a bad field, get the same prefix; a body of "<html>"
// gives the JSON reader's own error text after it.
std::expected<Release, std::string> read_release(std::string_view body, std::string_view platform) {
    auto answer = zuvo::json::parse_value(body);
    if (!answer) {
        return std::unexpected(fmt::format("Invalid update answer: {}", answer.error().text()));
    }
    auto release = read_release_object(*answer, platform);
    if (!release) {
        return std::unexpected(fmt::format("Invalid update answer: {}", release.error()));
    }
    return release;
}

// Replaced in this order, so text brought in by an earlier placeholder is scanned for the later
// ones: "/u/{{target}}-{{arch}}?v={{current_version}}" with "windows", "x86_64" and "0.9.0" gives
// "/u/windows-x86_64?v=0.9.0".
std::string fill_endpoint(std::string_view endpoint_template, std::string_view target,
                          std::string_view arch, std::string_view current_version) {
    std::string url(endpoint_template);
    replace_all(url, "{{target}}", target);
    replace_all(url, "{{arch}}", arch);
    replace_all(url, "{{current_version}}", current_version);
    return url;
}

} // namespace appshell::updater
