/*
 * Serialises a Value tree recursively: write picks the writer for the stored alternative, and
 * arrays and objects call back into it one level deeper, passing the indent and pretty flag down.
 * Compact mode adds no white space. Pretty mode puts each element on its own line one level deeper
 * and closes the bracket on the parent's level.
 */
#include "common/json/writer.hpp"

#include "common/json/number_text.hpp"

#include <cmath>
#include <fmt/format.h>

namespace zuvo::json {
namespace {

// Declared ahead so the array and object writers can recurse into it.
void write(std::string& out, const Value& value, int indent, bool pretty);

void newline(std::string& out, int indent) {
    out.push_back('\n');
    // Indent counts levels at two spaces each, so level 3 writes a line feed and six spaces.
    out.append(static_cast<std::size_t>(indent) * 2, ' ');
}

void write_array(std::string& out, const Array& items, int indent, bool pretty) {
    out.push_back('[');
    // The comma goes before every element but the first, so none trails the last.
    bool first = true;
    for (const Value& item : items) {
        if (!first) {
            out.push_back(',');
        }
        first = false;
        if (pretty) {
            newline(out, indent + 1);
        }
        write(out, item, indent + 1, pretty);
    }
    // An empty container stays "[]" with no line break inside, even in pretty mode.
    if (pretty && !items.empty()) {
        newline(out, indent);
    }
    out.push_back(']');
}

void write_object(std::string& out, const Object& members, int indent, bool pretty) {
    out.push_back('{');
    bool first = true;
    for (const Member& m : members) {
        if (!first) {
            out.push_back(',');
        }
        first = false;
        if (pretty) {
            newline(out, indent + 1);
        }
        append_string(out, m.key);
        // Pretty mode puts one space after the colon; compact mode puts none.
        out += pretty ? ": " : ":";
        write(out, m.value, indent + 1, pretty);
    }
    if (pretty && !members.empty()) {
        newline(out, indent);
    }
    out.push_back('}');
}

void write(std::string& out, const Value& value, int indent, bool pretty) {
    struct Write {
        std::string& out;
        int indent;
        bool pretty;
        void operator()(std::nullptr_t) const { out += "null"; }
        void operator()(bool b) const { out += b ? "true" : "false"; }
        // Integers are written through fmt as plain decimal digits, so unsigned values above the
        // int64 range keep their exact value.
        void operator()(std::uint64_t u) const { fmt::format_to(std::back_inserter(out), "{}", u); }
        void operator()(std::int64_t i) const { fmt::format_to(std::back_inserter(out), "{}", i); }
        void operator()(double d) const { append_double(out, d); }
        void operator()(const std::string& s) const { append_string(out, s); }
        void operator()(const Array& a) const { write_array(out, a, indent, pretty); }
        void operator()(const Object& o) const { write_object(out, o, indent, pretty); }
    };
    std::visit(Write{out, indent, pretty}, value.storage());
}

} // namespace

void append_string(std::string& out, std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    out.push_back('"');
    for (char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                out += "\\u00";
                out.push_back(hex[static_cast<unsigned char>(c) >> 4]);
                out.push_back(hex[static_cast<unsigned char>(c) & 0xF]);
            } else {
                // Bytes of 0x80 and above are copied unchanged, so the output holds whatever bytes
                // the input held, with no UTF-8 check.
                out.push_back(c);
            }
        }
    }
    out.push_back('"');
}

void append_double(std::string& out, double value) {
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    // Finite values are written by shortest_json_text; infinities and NaN never reach it.
    out += shortest_json_text(value);
}

std::string quote(std::string_view text) {
    std::string out;
    append_string(out, text);
    return out;
}

std::string to_json(const Value& value) {
    std::string out;
    write(out, value, 0, false);
    return out;
}

std::string to_json_pretty(const Value& value) {
    std::string out;
    write(out, value, 0, true);
    return out;
}

} // namespace zuvo::json
