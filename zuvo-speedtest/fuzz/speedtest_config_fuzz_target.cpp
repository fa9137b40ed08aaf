// The speed-test configuration: a fault reads "Invalid config: {}" with the reader's message
// and position, only well-formed JSON is read as a configuration, and what is read writes
// back in the object form, the array form and a mix of both, and reads back equal.

#include "common/fuzz/check.hpp"
#include "common/json/reader.hpp"
#include "common/json/writer.hpp"
#include "zuvo-speedtest/src/lib/speedtest_config.hpp"

#include <string>

namespace {

using namespace zuvo::speedtest;
using zuvo::fuzz::check;
namespace json = zuvo::json;

// The records in the object form (`as_array` false), the array form (true), or each record
// in the other form from its parent's (`mixed`).
struct Writer {
    bool as_array;
    bool mixed;

    Writer inner() const { return {mixed ? !as_array : as_array, mixed}; }

    json::Value write(const DownloadSize& d) const {
        if (as_array) {
            return json::Array{d.bytes, d.url};
        }
        return json::Object{{"bytes", d.bytes}, {"url", d.url}};
    }

    json::Value write(const Provider& p) const {
        json::Array downloads;
        for (const auto& d : p.download_urls) {
            downloads.push_back(inner().write(d));
        }
        if (as_array) {
            return json::Array{p.name, p.ping_url, std::move(downloads), p.upload_url};
        }
        json::Object object{
            {"name", p.name}, {"ping_url", p.ping_url}, {"download_urls", std::move(downloads)}};
        // An absent upload address may also be left out.
        if (p.upload_url || !mixed) {
            object.push_back({"upload_url", p.upload_url});
        }
        return object;
    }

    json::Value write(const SpeedtestConfig& c) const {
        json::Array providers;
        for (const auto& p : c.providers) {
            providers.push_back(inner().write(p));
        }
        if (as_array) {
            return json::Array{std::move(providers),  c.ping_count,        c.ping_timeout_ms,
                               c.download_timeout_ms, c.upload_timeout_ms, c.min_test_duration_secs,
                               c.progress_interval_ms};
        }
        return json::Object{{"providers", std::move(providers)},
                            {"ping_count", c.ping_count},
                            {"ping_timeout_ms", c.ping_timeout_ms},
                            {"download_timeout_ms", c.download_timeout_ms},
                            {"upload_timeout_ms", c.upload_timeout_ms},
                            {"min_test_duration_secs", c.min_test_duration_secs},
                            {"progress_interval_ms", c.progress_interval_ms}};
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = zuvo::fuzz::text_of(data, size);
    const auto config = read_speedtest_config(text);
    if (!config) {
        check(config.error().starts_with("Invalid config: ") &&
                  zuvo::fuzz::ends_with_position(config.error()) &&
                  !config.error().starts_with("Invalid config:  at line"),
              "a fault reads Invalid config with its message and position");
        return 0;
    }
    // Only one well-formed value, as the reader drops unknown members (at any depth), reads.
    json::Parser skipper(text);
    check(skipper.skip_value() && skipper.end(), "only JSON reads as a configuration");
    for (const Writer writer :
         {Writer{false, false}, Writer{true, false}, Writer{false, true}, Writer{true, true}}) {
        const auto again = read_speedtest_config(json::to_json(writer.write(*config)));
        check(again && *again == *config, "a configuration writes back and reads equal");
    }
    return 0;
}
