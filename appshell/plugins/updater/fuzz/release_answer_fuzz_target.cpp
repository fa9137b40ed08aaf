// The self-update server's answer: a refusal says what was wrong with it; an answer that is
// read is one JSON value, its version text is the semantic version read from it, and the
// release writes back in both of the answer's forms (flat, and the entry of this platform
// among others) and reads back equal.

#include "appshell/plugins/updater/release.hpp"
#include "common/fuzz/check.hpp"
#include "common/json/reader.hpp"
#include "common/json/writer.hpp"

#include <string>

namespace {

using namespace appshell::updater;
using zuvo::fuzz::check;
namespace json = zuvo::json;

constexpr std::string_view platform = "windows-x86_64";

bool same(const Release& a, const Release& b) {
    return a.version == b.version && a.semver == b.semver && a.notes == b.notes &&
           a.pub_date == b.pub_date && a.url == b.url && a.signature == b.signature;
}

json::Object described(const Release& release) {
    json::Object answer{{"version", release.version}};
    if (release.notes) {
        answer.push_back({"notes", *release.notes});
    }
    if (release.pub_date) {
        answer.push_back({"pub_date", *release.pub_date});
    }
    return answer;
}

void check_written(const Release& release) {
    json::Object flat = described(release);
    flat.push_back({"url", release.url});
    flat.push_back({"signature", release.signature});

    json::Object per_platform = described(release);
    per_platform.push_back(
        {"platforms",
         json::Object{{"darwin-aarch64", json::Object{{"url", "x"}, {"signature", "y"}}},
                      {std::string(platform),
                       json::Object{{"url", release.url}, {"signature", release.signature}}}}});

    for (const json::Object& form : {flat, per_platform}) {
        const auto again = read_release(json::to_json(json::Value(form)), platform);
        check(again && same(*again, release), "a release writes back and reads equal");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = zuvo::fuzz::text_of(data, size);
    const auto release = read_release(text, platform);
    if (!release) {
        constexpr std::string_view prefix = "Invalid update answer: ";
        check(release.error().starts_with(prefix) && release.error().size() > prefix.size(),
              "a refused answer says what was wrong");
        return 0;
    }
    check(json::parse_value(text).has_value(), "only JSON reads as an answer");
    const auto semver = zuvo::parse_semver(release->version);
    check(semver && *semver == release->semver, "the version is the one its text says");
    check_written(*release);
    return 0;
}
