// The user's locale from LC_ALL, LC_MESSAGES and LANG: the first of them that is set and not
// empty decides alone; its name (before the codeset and modifier) answers none when it is no
// locale ("C", "POSIX", nothing), and otherwise the page gets it as a language tag, "_"
// written "-", or none when it makes no well-formed tag.

#include "appshell/plugins/os/os_plugin.hpp"
#include "common/fuzz/check.hpp"
#include "common/fuzz/environment.hpp"

#include <algorithm>
#include <string>

namespace {

using zuvo::fuzz::check;

bool all_of_class(std::string_view text, bool letters_only) {
    return std::ranges::all_of(text, [&](char c) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        return letter || (!letters_only && c >= '0' && c <= '9');
    });
}

// The language subtag first (2, 3 or 5 to 8 letters), then subtags of 1 to 8 letters or
// digits, joined by "-".
bool is_language_tag(std::string_view tag) {
    bool first = true;
    for (;;) {
        const auto dash = tag.find('-');
        const auto subtag = tag.substr(0, dash);
        const bool fits =
            first ? all_of_class(subtag, true) && subtag.size() >= 2 && subtag.size() <= 8 &&
                        subtag.size() != 4
                  : all_of_class(subtag, false) && !subtag.empty() && subtag.size() <= 8;
        if (!fits) {
            return false;
        }
        if (dash == std::string_view::npos) {
            return true;
        }
        tag.remove_prefix(dash + 1);
        first = false;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto values = zuvo::fuzz::set_environment(zuvo::fuzz::text_of(data, size),
                                                    {"LC_ALL", "LC_MESSAGES", "LANG"});
    const auto answer = appshell::os_locale();

    const auto deciding =
        std::ranges::find_if(values, [](const auto& value) { return value && !value->empty(); });
    if (deciding == values.end()) {
        check(!answer, "without a locale there is no tag");
        return 0;
    }
    std::string name = deciding->value().substr(0, deciding->value().find_first_of(".@"));
    if (name.empty() || name == "C" || name == "POSIX") {
        check(!answer, "the C locale has no tag");
        return 0;
    }
    std::ranges::replace(name, '_', '-');
    if (answer) {
        check(*answer == name, "the tag is the locale's name");
        check(is_language_tag(*answer), "the page gets a well-formed language tag");
    } else {
        check(!is_language_tag(name), "a locale that makes a tag is answered");
    }
    return 0;
}
