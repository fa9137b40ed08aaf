// Scripted misbehaviour of the fake account service: each fault applies to the next
// `times` requests below "/api" (or only to one endpoint), in the order it was scripted.
#pragma once

#include <boost/json/object.hpp>
#include <chrono>
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace zuvo::fake_account {

struct Fault {
    enum class Kind {
        // `status` with {"error": `error`}, or with a plain-text body when `json` is false.
        status,
        // `status` (default 200) with an HTML page.
        non_json,
        // `status` (default 200) with nothing.
        empty,
        // Holds the answer for `stall`, then drops the connection; forever when unset.
        stall,
        // The information answer's user record carries an e-mail address that is not one.
        invalid_email,
        // The information answer's user record carries keys the page does not know.
        unknown_keys,
        // The information answer's server tree is `depth` levels deep.
        deep_tree,
        // 200 with a JSON body of `bytes` bytes.
        oversized,
    };
    Kind kind = Kind::status;
    // Requests it still applies to.
    int times = 1;
    // The endpoint below "/api" ("/infos"); every endpoint when absent.
    std::optional<std::string> path{};
    int status = 500;
    std::string error = "Internal server error";
    bool json = true;
    std::optional<std::chrono::milliseconds> stall{};
    int depth = 200;
    std::size_t bytes = 17 * 1024 * 1024;
};

// Reads a fault from the control's JSON form, for example
// {"kind": "status", "status": 401, "times": 2, "path": "/infos"}.
std::expected<Fault, std::string> parse_fault(const boost::json::object& form);

// The control's names of the kinds, as `parse_fault` reads them.
const char* kind_name(Fault::Kind kind);

class FaultScript {
  public:
    void add(Fault fault) { faults_.push_back(std::move(fault)); }
    void clear() { faults_.clear(); }
    // The first fault that applies to `api_path`, used up by one.
    std::optional<Fault> take(const std::string& api_path);
    std::size_t pending() const { return faults_.size(); }

  private:
    std::vector<Fault> faults_;
};

} // namespace zuvo::fake_account
