#include "shell/src/lib/settings_file.hpp"

#include "zuvo_build_settings.hpp"

#include <boost/json/basic_parser_impl.hpp>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace zuvo::shell {

namespace {

// Nesting deeper than this (the outermost container counted) is a failure.
constexpr std::size_t max_nesting = 127;

// Reads `AppConfig` from parser events: the object form with `crash_reporting`
// holding a bool (other members skipped, a repeated one refused), or the array
// form with at most one bool. Returning false from a callback fails the parse.
class AppConfigHandler {
  public:
    static constexpr std::size_t max_object_size = std::size_t(-1);
    static constexpr std::size_t max_array_size = std::size_t(-1);
    static constexpr std::size_t max_key_size = std::size_t(-1);
    static constexpr std::size_t max_string_size = std::size_t(-1);

    std::optional<bool> crash_reporting;

    bool on_document_begin(boost::system::error_code&) { return true; }
    bool on_document_end(boost::system::error_code&) { return true; }

    bool on_object_begin(boost::system::error_code&) {
        if (!begin_value(Kind::Container)) {
            return false;
        }
        if (depth_ == 0) {
            form_ = Form::Object;
        }
        ++depth_;
        return true;
    }
    bool on_object_end(std::size_t, boost::system::error_code&) { return end_container(); }
    bool on_array_begin(boost::system::error_code&) {
        if (!begin_value(Kind::Container)) {
            return false;
        }
        if (depth_ == 0) {
            form_ = Form::Array;
        }
        ++depth_;
        return true;
    }
    bool on_array_end(std::size_t, boost::system::error_code&) { return end_container(); }

    bool on_key_part(boost::json::string_view part, std::size_t, boost::system::error_code&) {
        if (depth_ == 1) {
            key_.append(part.data(), part.size());
        }
        return true;
    }
    bool on_key(boost::json::string_view part, std::size_t, boost::system::error_code&) {
        if (depth_ == 1) {
            key_.append(part.data(), part.size());
            expect_bool_ = key_ == "crash_reporting";
            if (expect_bool_ && crash_reporting) {
                return false; // the field given twice
            }
            key_.clear();
        }
        return true;
    }

    bool on_string_part(boost::json::string_view, std::size_t, boost::system::error_code&) {
        return begin_part();
    }
    bool on_string(boost::json::string_view, std::size_t, boost::system::error_code&) {
        return end_part();
    }
    bool on_number_part(boost::json::string_view, boost::system::error_code&) {
        return begin_part();
    }
    bool on_int64(std::int64_t, boost::json::string_view, boost::system::error_code&) {
        return end_part();
    }
    bool on_uint64(std::uint64_t, boost::json::string_view, boost::system::error_code&) {
        return end_part();
    }
    bool on_double(double, boost::json::string_view, boost::system::error_code&) {
        return end_part();
    }
    bool on_bool(bool value, boost::system::error_code&) {
        const bool wanted = depth_ == 1 && (expect_bool_ || form_ == Form::Array);
        if (!begin_value(Kind::Bool)) {
            return false;
        }
        if (wanted) {
            crash_reporting = value;
        }
        return true;
    }
    bool on_null(boost::system::error_code&) { return begin_value(Kind::Other); }
    bool on_comment_part(boost::json::string_view, boost::system::error_code&) { return false; }
    bool on_comment(boost::json::string_view, boost::system::error_code&) { return false; }

  private:
    enum class Form { None, Object, Array };
    enum class Kind { Container, Bool, Other };

    // A value starts. At the top only a container may start; directly inside the
    // top container the value of `crash_reporting` (object) or the one element
    // (array) must be a bool.
    bool begin_value(Kind kind) {
        if (depth_ == 0) {
            return kind == Kind::Container;
        }
        if (depth_ != 1) {
            return true;
        }
        if (form_ == Form::Array) {
            if (++elements_ > 1) {
                return false;
            }
            expect_bool_ = true;
        }
        const bool ok = !expect_bool_ || kind == Kind::Bool;
        expect_bool_ = false;
        return ok;
    }
    bool begin_part() {
        if (in_part_) {
            return true;
        }
        in_part_ = true;
        return begin_value(Kind::Other);
    }
    bool end_part() {
        if (in_part_) {
            in_part_ = false;
            return true;
        }
        return begin_value(Kind::Other);
    }
    bool end_container() {
        --depth_;
        return true;
    }

    Form form_ = Form::None;
    std::size_t depth_ = 0;
    std::size_t elements_ = 0;
    bool expect_bool_ = false;
    bool in_part_ = false;
    std::string key_;
};

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

std::optional<std::string> read_whole_file(const std::filesystem::path& path) {
    const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        return std::nullopt;
    }
    std::string text;
    char chunk[8192];
    std::size_t count = 0;
    while ((count = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) {
        text.append(chunk, count);
    }
    if (std::ferror(file.get())) {
        return std::nullopt;
    }
    return text;
}

bool is_white_space(std::string_view text) {
    return text.find_first_not_of(" \t\n\r") == std::string_view::npos;
}

} // namespace

bool read_crash_reporting_setting(const std::filesystem::path& path) {
    const auto text = read_whole_file(path);
    if (!text) {
        return true;
    }
    boost::json::parse_options options;
    options.max_depth = max_nesting;
    boost::json::basic_parser<AppConfigHandler> parser(options);
    boost::system::error_code error;
    const auto used = parser.write_some(false, text->data(), text->size(), error);
    if (error || !is_white_space(std::string_view(*text).substr(used))) {
        return true;
    }
    return parser.handler().crash_reporting.value_or(true);
}

bool read_crash_reporting_setting() {
    return read_crash_reporting_setting(build_settings::settings_file);
}

} // namespace zuvo::shell
