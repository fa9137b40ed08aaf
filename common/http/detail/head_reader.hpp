// Reading a response head from the lines curl hands over.
#pragma once

#include "common/http/headers.hpp"

#include <optional>
#include <string_view>

namespace zuvo::http::detail {

// One exchange may bring several heads, each a status line, field lines and an empty line:
// interim answers (1xx), redirects that curl follows (3xx with a Location), then the
// answer. The reader keeps the fields of the head at hand and says when the answer's own
// head is complete; lines after that (trailers) change nothing.
//
// Field lines are read as HTTP/1.1 has them: "name: value", the name a token, blanks around
// the value not part of it. A line that begins with a blank continues the field before it
// (an obsolete fold: the break becomes one blank). A line whose name is no token is dropped,
// with its folds. A carriage return or NUL inside a value becomes a blank.
//
// A head whose fields frame its body (anything but an interim answer, 204, 304, or the
// answer to a HEAD request) must frame it one way (framing.hpp), and a framing field may be
// neither folded nor hold a control character but a tab (where the client and this reader
// would split its value differently): otherwise the reader has a framing fault, and the
// exchange is to be given up.
class HeadReader {
  public:
    explicit HeadReader(bool head_request = false) : head_request_(head_request) {}

    // A line as curl gives it, its line end included; `status` is the code curl has read
    // from the status line of the head the line belongs to.
    void take_line(std::string_view line, unsigned status);

    bool complete() const { return complete_; }
    // Why the head read last frames its body in no single way, once its end has been read.
    std::optional<std::string_view> framing_fault() const { return framing_fault_; }
    // The fields of the head read last (of the answer, once complete).
    Headers take_fields() { return std::move(fields_); }

  private:
    void take_field(std::string_view line);
    void end_of_head(unsigned status);

    bool head_request_ = false;
    Headers fields_{};
    bool folded_framing_field_ = false;
    bool framing_field_with_control_ = false;
    std::optional<std::string_view> framing_fault_{};
    // The field that a folded line continues; none after a dropped line.
    std::optional<std::size_t> open_field_{};
    // A Location line of this head had a value of its own, white space aside: curl follows
    // a 3xx then.
    bool location_given_ = false;
    bool complete_ = false;
};

} // namespace zuvo::http::detail
