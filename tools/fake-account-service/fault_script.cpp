/*
 * Turns control forms into `Fault` values and hands them out one request at a time. `parse_fault`
 * looks the kind name up in `kind_names`, applies kind-specific defaults, then reads each numeric
 * field with a range check. `FaultScript::take` returns a copy of the first queued fault that
 * matches a path and counts down its `times`, removing it once those are used up. `kind_names` is
 * the one table behind both parsing and `kind_name`.
 */
#include "tools/fake-account-service/fault_script.hpp"

#include <algorithm>
#include <array>
#include <fmt/format.h>
#include <utility>

namespace zuvo::fake_account {

namespace json = boost::json;

namespace {

constexpr std::array<std::pair<Fault::Kind, const char*>, 8> kind_names{{
    {Fault::Kind::status, "status"},
    {Fault::Kind::non_json, "non-json"},
    {Fault::Kind::empty, "empty"},
    {Fault::Kind::stall, "stall"},
    {Fault::Kind::invalid_email, "invalid-email"},
    {Fault::Kind::unknown_keys, "unknown-keys"},
    {Fault::Kind::deep_tree, "deep-tree"},
    {Fault::Kind::oversized, "oversized"},
}};

// An absent key yields `fallback` unchecked. A present key must be a JSON integer within [least,
// most]: for "status": 99 the error reads "\"status\" must be a whole number from 100 to 599", and
// 5.0 fails as not an integer.
std::expected<std::int64_t, std::string> whole_number(const json::object& form, const char* key,
                                                      std::int64_t fallback, std::int64_t least,
                                                      std::int64_t most) {
    const auto* value = form.if_contains(key);
    if (value == nullptr) {
        return fallback;
    }
    if (!value->is_int64() || value->as_int64() < least || value->as_int64() > most) {
        return std::unexpected(
            fmt::format("\"{}\" must be a whole number from {} to {}", key, least, most));
    }
    return value->as_int64();
}

} // namespace

const char* kind_name(Fault::Kind kind) {
    for (const auto& [known, name] : kind_names) {
        if (known == kind) {
            return name;
        }
    }
    // Reached only for a value missing from the table.
    return "?";
}

std::expected<Fault, std::string> parse_fault(const json::object& form) {
    Fault fault;
    const auto* kind = form.if_contains("kind");
    if (kind == nullptr || !kind->is_string()) {
        return std::unexpected("\"kind\" must be a text");
    }
    const auto found = std::ranges::find_if(
        kind_names, [&](const auto& entry) { return kind->as_string() == entry.second; });
    if (found == kind_names.end()) {
        return std::unexpected(fmt::format("unknown fault kind \"{}\"", kind->as_string().c_str()));
    }
    fault.kind = found->first;
    // Set before "status" is read, because that read's fallback is `fault.status`: 200 for these
    // two kinds, 500 for the rest.
    if (fault.kind == Fault::Kind::non_json || fault.kind == Fault::Kind::empty) {
        fault.status = 200;
    }
    if (const auto* path = form.if_contains("path")) {
        if (!path->is_string()) {
            return std::unexpected("\"path\" must be a text");
        }
        fault.path = std::string(path->as_string());
    }
    if (const auto* error = form.if_contains("error")) {
        if (!error->is_string()) {
            return std::unexpected("\"error\" must be a text");
        }
        fault.error = std::string(error->as_string());
    }
    if (const auto* as_json = form.if_contains("json")) {
        if (!as_json->is_bool()) {
            return std::unexpected("\"json\" must be true or false");
        }
        fault.json = as_json->as_bool();
    }
    auto times = whole_number(form, "times", 1, 1, 1'000'000);
    auto status = whole_number(form, "status", fault.status, 100, 599);
    auto depth = whole_number(form, "depth", fault.depth, 1, 100'000);
    auto bytes = whole_number(form, "bytes", static_cast<std::int64_t>(fault.bytes), 2,
                              std::int64_t{1} << 30);
    // -1 stands for "no hold": both an absent "ms" and an explicit -1 leave `stall` unset, which
    // stalls forever. The cap is one day.
    auto stall = whole_number(form, "ms", -1, -1, std::int64_t{24} * 3600 * 1000);
    // Every field is read before any error is returned; the first failure in the order times,
    // status, depth, bytes, ms is reported.
    for (const auto* read : {&times, &status, &depth, &bytes, &stall}) {
        if (!*read) {
            return std::unexpected(read->error());
        }
    }
    // The bounds above keep every value within int range.
    fault.times = static_cast<int>(*times);
    fault.status = static_cast<int>(*status);
    fault.depth = static_cast<int>(*depth);
    fault.bytes = static_cast<std::size_t>(*bytes);
    if (*stall >= 0) {
        fault.stall = std::chrono::milliseconds(*stall);
    }
    return fault;
}

// The first match in the order scripted wins, so a path-less fault queued earlier shadows a later
// fault for a specific path.
std::optional<Fault> FaultScript::take(const std::string& api_path) {
    auto found = std::ranges::find_if(
        faults_, [&](const Fault& fault) { return !fault.path || *fault.path == api_path; });
    if (found == faults_.end()) {
        return std::nullopt;
    }
    // The copy is taken before the count drops, so its `times` is the count before this use (1 on
    // the last use).
    Fault fault = *found;
    // With times 2, the first take leaves 1 and keeps the fault; the second reaches 0 and erases
    // it.
    if (--found->times <= 0) {
        faults_.erase(found);
    }
    return fault;
}

} // namespace zuvo::fake_account
