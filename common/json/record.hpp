#pragma once

// Declarative records for the strict reader.
//
// Describe a record by a function `json_record(zuvo::json::record_tag<T>)` in T's own namespace
// (found by argument-dependent lookup) that lists its fields in declared order:
//
//     struct DownloadSize { std::uint64_t bytes = 0; std::string url; };
//     inline auto json_record(json::record_tag<DownloadSize>) {
//         return json::record<DownloadSize>("DownloadSize",
//                                           json::field("bytes", &DownloadSize::bytes),
//                                           json::field("url", &DownloadSize::url));
//     }
//
// A record is read from a JSON object (keys matched exactly after unescaping, unknown keys
// skipped with their value, a known key twice is "duplicate field `{}`", the first absent
// required field in declared order is "missing field `{}`") or from a JSON array of all field
// values in declared order ("invalid length {}, expected struct X with N elements" when short,
// "trailing characters" when long).
//
// The reader of a field follows from the member's type: bool, std::string, std::uint16_t,
// std::uint32_t, std::uint64_t, std::optional<U> (null is none), std::vector<U> (a JSON array),
// and any type that has its own json_record. Fields of other types name their reader as a
// third argument, built from string_as(), optional_of() and sequence_of():
//
//     json::field("endpoint", &VpnConfig::endpoint,
//                 json::string_as<SocketAddress>("socket address", parse_socket_address))
//     json::field("dns", &VpnConfig::dns,
//                 json::sequence_of(json::string_as<IpAddress>("IP address", parse_ip)))
//
// where the parse function answers std::expected<T, std::string> and its error text becomes
// the message as is ("invalid socket address syntax").
//
// Presence: a field of optional type is none when its key is absent from the object form, but
// its element is still required in the array form (null gives none). A field with
// `.with_default(v)` takes v when absent from either form: a missing key, or an array that ends
// before it.

#include "common/json/error.hpp"
#include "common/json/parser.hpp"
#include "common/json/value.hpp"

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <fmt/format.h>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace zuvo::json {

template <class T> struct record_tag {};

// The kind of a tree value, as the messages name it.
Unexpected describe(const Value& value);

// A field reader R has `using value_type = T;`, `Result<T> read(Parser&) const` (faults with
// their position) and `Result<T> read(const Value&) const` (faults without position).
template <class R>
concept FieldReader = requires(const R& r, Parser& p, const Value& v) {
    typename R::value_type;
    { r.read(p) } -> std::same_as<Result<typename R::value_type>>;
    { r.read(v) } -> std::same_as<Result<typename R::value_type>>;
};

struct BoolReader {
    using value_type = bool;
    Result<bool> read(Parser& p) const { return p.read_bool(); }
    Result<bool> read(const Value& v) const;
};

struct StringReader {
    using value_type = std::string;
    Result<std::string> read(Parser& p) const { return p.read_string(); }
    Result<std::string> read(const Value& v) const;
};

// An unsigned integer up to `max` from a tree value; `expected` names the type ("u32").
Result<std::uint64_t> read_unsigned(const Value& v, std::uint64_t max, std::string_view expected);

// Unsigned integers, named "u16", "u32" or "u64" in the messages.
template <class U> struct UnsignedReader {
    using value_type = U;
    static constexpr std::string_view name = sizeof(U) == 2   ? "u16"
                                             : sizeof(U) == 4 ? "u32"
                                                              : "u64";
    Result<U> read(Parser& p) const {
        auto n = p.read_unsigned(std::numeric_limits<U>::max(), name);
        if (!n) {
            return std::unexpected(std::move(n.error()));
        }
        return static_cast<U>(*n);
    }
    Result<U> read(const Value& v) const {
        auto n = read_unsigned(v, std::numeric_limits<U>::max(), name);
        if (!n) {
            return std::unexpected(std::move(n.error()));
        }
        return static_cast<U>(*n);
    }
};

template <FieldReader R> struct OptionalReader {
    using value_type = std::optional<typename R::value_type>;
    R inner;
    Result<value_type> read(Parser& p) const {
        auto null = p.read_null();
        if (!null) {
            return std::unexpected(std::move(null.error()));
        }
        if (*null) {
            return value_type{};
        }
        auto v = inner.read(p);
        if (!v) {
            return std::unexpected(std::move(v.error()));
        }
        return value_type{std::move(*v)};
    }
    Result<value_type> read(const Value& v) const {
        if (v.is_null()) {
            return value_type{};
        }
        auto r = inner.read(v);
        if (!r) {
            return std::unexpected(std::move(r.error()));
        }
        return value_type{std::move(*r)};
    }
};

template <FieldReader R> struct SequenceReader {
    using value_type = std::vector<typename R::value_type>;
    R element;
    Result<value_type> read(Parser& p) const {
        if (auto b = p.begin_array("a sequence"); !b) {
            return std::unexpected(std::move(b.error()));
        }
        auto items = read_elements(p);
        p.leave();
        auto end = p.end_array();
        if (!items) {
            return std::unexpected(p.place(std::move(items.error())));
        }
        if (!end) {
            return std::unexpected(std::move(end.error()));
        }
        return items;
    }
    Result<value_type> read(const Value& v) const {
        const Array* array = v.if_array();
        if (array == nullptr) {
            return std::unexpected(invalid_type(describe(v), "a sequence"));
        }
        value_type items;
        items.reserve(array->size());
        for (const Value& e : *array) {
            auto item = element.read(e);
            if (!item) {
                return std::unexpected(std::move(item.error()));
            }
            items.push_back(std::move(*item));
        }
        return items;
    }

  private:
    Result<value_type> read_elements(Parser& p) const {
        value_type items;
        for (;;) {
            auto more = p.next_element();
            if (!more) {
                return std::unexpected(std::move(more.error()));
            }
            if (!*more) {
                return items;
            }
            auto item = element.read(p);
            if (!item) {
                return std::unexpected(std::move(item.error()));
            }
            items.push_back(std::move(*item));
        }
    }
};

// A JSON string turned into T by `parse` (std::string_view -> std::expected<T, std::string>);
// anything but a string is "invalid type: {}, expected {}" with `expected`, a parse failure
// is the parse function's own text.
template <class T, class Parse> struct StringAsReader {
    using value_type = T;
    std::string_view expected;
    Parse parse;
    Result<T> read(Parser& p) const {
        auto s = p.read_string(expected);
        if (!s) {
            return std::unexpected(std::move(s.error()));
        }
        auto v = parse(std::string_view(*s));
        if (!v) {
            return std::unexpected(p.place(custom_error(std::string(v.error()))));
        }
        return T(std::move(*v));
    }
    Result<T> read(const Value& value) const {
        const std::string* s = value.if_string();
        if (s == nullptr) {
            return std::unexpected(invalid_type(describe(value), expected));
        }
        auto v = parse(std::string_view(*s));
        if (!v) {
            return std::unexpected(custom_error(std::string(v.error())));
        }
        return T(std::move(*v));
    }
};

template <class T, class Parse>
StringAsReader<T, Parse> string_as(std::string_view expected, Parse parse) {
    return {expected, std::move(parse)};
}
template <FieldReader R> OptionalReader<R> optional_of(R inner) {
    return {std::move(inner)};
}
template <FieldReader R> SequenceReader<R> sequence_of(R element) {
    return {std::move(element)};
}

template <class T>
concept Described = requires {
    json_record(record_tag<T>{});
};

template <class T> struct RecordReader;

template <class T> struct is_optional : std::false_type {};
template <class T> struct is_optional<std::optional<T>> : std::true_type {};
template <class T> struct is_vector : std::false_type {};
template <class T, class A> struct is_vector<std::vector<T, A>> : std::true_type {};

// The reader that a member type implies.
template <class T> auto reader_for() {
    if constexpr (std::is_same_v<T, bool>) {
        return BoolReader{};
    } else if constexpr (std::is_same_v<T, std::string>) {
        return StringReader{};
    } else if constexpr (std::is_same_v<T, std::uint16_t> || std::is_same_v<T, std::uint32_t> ||
                         std::is_same_v<T, std::uint64_t>) {
        return UnsignedReader<T>{};
    } else if constexpr (is_optional<T>::value) {
        return optional_of(reader_for<typename T::value_type>());
    } else if constexpr (is_vector<T>::value) {
        return sequence_of(reader_for<typename T::value_type>());
    } else if constexpr (Described<T>) {
        return RecordReader<T>{};
    } else {
        static_assert(Described<T>, "no JSON reader for this type: give the field a reader");
    }
}

template <class T, class M, FieldReader R> struct Field {
    std::string_view name;
    M T::*member;
    R reader;
    std::optional<M> default_value;

    // The value taken when the field is absent from the object form or missing at the end of
    // the array form.
    Field with_default(M value = M{}) const {
        Field f = *this;
        f.default_value = std::move(value);
        return f;
    }
};

template <class T, class M> auto field(std::string_view name, M T::*member) {
    using R = decltype(reader_for<M>());
    return Field<T, M, R>{name, member, R{}, std::nullopt};
}

template <class T, class M, FieldReader R>
requires std::is_same_v<typename R::value_type, M>
auto field(std::string_view name, M T::*member, R reader) {
    return Field<T, M, R>{name, member, std::move(reader), std::nullopt};
}

template <class T, class... Fields> struct RecordDescription {
    std::string_view name;
    std::tuple<Fields...> fields;

    // "struct X", and "struct X with N elements" for a short array form.
    std::string expecting() const { return fmt::format("struct {}", name); }
    std::string expecting_length() const {
        constexpr std::size_t n = sizeof...(Fields);
        return fmt::format("struct {} with {} element{}", name, n, n == 1 ? "" : "s");
    }
};

template <class T, class... Fields>
RecordDescription<T, Fields...> record(std::string_view name, Fields... fields) {
    return {name, std::tuple<Fields...>(std::move(fields)...)};
}

namespace detail {

template <class Tuple, class Fn, std::size_t... I>
bool each_field(const Tuple& fields, Fn&& fn, std::index_sequence<I...>) {
    // Stops at the first field for which fn answers false.
    return (fn(std::integral_constant<std::size_t, I>{}, std::get<I>(fields)) && ...);
}

template <class Tuple, class Fn> bool each_field(const Tuple& fields, Fn&& fn) {
    return each_field(fields, std::forward<Fn>(fn),
                      std::make_index_sequence<std::tuple_size_v<Tuple>>{});
}

// After an object closed: absent fields take their default or none; the first absent required
// field in declared order is the fault.
template <class T, class Desc, std::size_t N>
std::optional<Error> fill_absent(T& out, const Desc& desc, const std::array<bool, N>& seen) {
    std::optional<Error> fault;
    each_field(desc.fields, [&](auto index, const auto& f) {
        if (seen[index]) {
            return true;
        }
        using M = std::remove_cvref_t<decltype(out.*(f.member))>;
        if (f.default_value) {
            out.*(f.member) = *f.default_value;
        } else if constexpr (is_optional<M>::value) {
            out.*(f.member) = M{};
        } else {
            fault = missing_field(f.name);
            return false;
        }
        return true;
    });
    return fault;
}

template <class T, class Desc> Result<T> read_object_members(Parser& p, const Desc& desc) {
    T out{};
    std::array<bool, std::tuple_size_v<decltype(desc.fields)>> seen{};
    for (;;) {
        auto key = p.next_key();
        if (!key) {
            return std::unexpected(std::move(key.error()));
        }
        if (!*key) {
            break;
        }
        bool known = false;
        std::optional<Error> fault;
        each_field(desc.fields, [&](auto index, const auto& f) {
            if (f.name != **key) {
                return true;
            }
            known = true;
            if (seen[index]) {
                fault = duplicate_field(f.name);
                return false;
            }
            if (auto c = p.colon(); !c) {
                fault = std::move(c.error());
                return false;
            }
            auto v = f.reader.read(p);
            if (!v) {
                fault = std::move(v.error());
                return false;
            }
            out.*(f.member) = std::move(*v);
            seen[index] = true;
            return false;
        });
        if (fault) {
            return std::unexpected(std::move(*fault));
        }
        if (!known) {
            if (auto c = p.colon(); !c) {
                return std::unexpected(std::move(c.error()));
            }
            if (auto s = p.skip_value(); !s) {
                return std::unexpected(std::move(s.error()));
            }
        }
    }
    if (auto fault = fill_absent(out, desc, seen)) {
        return std::unexpected(std::move(*fault));
    }
    return out;
}

template <class T, class Desc> Result<T> read_array_elements(Parser& p, const Desc& desc) {
    T out{};
    std::optional<Error> fault;
    each_field(desc.fields, [&](auto index, const auto& f) {
        auto more = p.next_element();
        if (!more) {
            fault = std::move(more.error());
            return false;
        }
        if (!*more) {
            if (f.default_value) {
                out.*(f.member) = *f.default_value;
                return true;
            }
            fault = invalid_length(index, desc.expecting_length());
            return false;
        }
        auto v = f.reader.read(p);
        if (!v) {
            fault = std::move(v.error());
            return false;
        }
        out.*(f.member) = std::move(*v);
        return true;
    });
    if (fault) {
        return std::unexpected(std::move(*fault));
    }
    return out;
}

template <class T, class Desc> Result<T> read_record(Parser& p, const Desc& desc) {
    auto next = p.peek_after_whitespace();
    if (!next) {
        return std::unexpected(p.peek_error("EOF while parsing a value"));
    }
    if (*next != '[' && *next != '{') {
        // Reports the kind met, or the syntax fault inside it.
        auto b = p.begin_object(desc.expecting());
        return std::unexpected(std::move(b.error()));
    }
    const bool is_array = *next == '[';
    Result<void> begin = is_array ? p.begin_array({}) : p.begin_object({});
    if (!begin) {
        return std::unexpected(std::move(begin.error()));
    }
    auto out = is_array ? read_array_elements<T>(p, desc) : read_object_members<T>(p, desc);
    p.leave();
    auto end = is_array ? p.end_array() : p.end_object();
    if (!out) {
        return std::unexpected(p.place(std::move(out.error())));
    }
    if (!end) {
        return std::unexpected(std::move(end.error()));
    }
    return out;
}

template <class T, class Desc> Result<T> read_record(const Value& v, const Desc& desc) {
    T out{};
    if (const Array* array = v.if_array()) {
        std::size_t used = 0;
        std::optional<Error> fault;
        each_field(desc.fields, [&](auto index, const auto& f) {
            if (index >= array->size()) {
                if (f.default_value) {
                    out.*(f.member) = *f.default_value;
                    return true;
                }
                fault = invalid_length(index, desc.expecting_length());
                return false;
            }
            auto r = f.reader.read((*array)[index]);
            if (!r) {
                fault = std::move(r.error());
                return false;
            }
            out.*(f.member) = std::move(*r);
            used = index + 1;
            return true;
        });
        if (fault) {
            return std::unexpected(std::move(*fault));
        }
        if (used < array->size()) {
            return std::unexpected(invalid_length(array->size(), "fewer elements in array"));
        }
        return out;
    }
    if (const Object* object = v.if_object()) {
        std::array<bool, std::tuple_size_v<decltype(desc.fields)>> seen{};
        for (const Member& m : *object) {
            std::optional<Error> fault;
            each_field(desc.fields, [&](auto index, const auto& f) {
                if (f.name != m.key) {
                    return true;
                }
                if (seen[index]) {
                    fault = duplicate_field(f.name);
                    return false;
                }
                auto r = f.reader.read(m.value);
                if (!r) {
                    fault = std::move(r.error());
                    return false;
                }
                out.*(f.member) = std::move(*r);
                seen[index] = true;
                return false;
            });
            if (fault) {
                return std::unexpected(std::move(*fault));
            }
        }
        if (auto fault = fill_absent(out, desc, seen)) {
            return std::unexpected(std::move(*fault));
        }
        return out;
    }
    return std::unexpected(invalid_type(describe(v), desc.expecting()));
}

} // namespace detail

template <class T> struct RecordReader {
    using value_type = T;
    Result<T> read(Parser& p) const { return detail::read_record<T>(p, description()); }
    Result<T> read(const Value& v) const { return detail::read_record<T>(v, description()); }

  private:
    // Built once per record type; a description is an immutable list of fields.
    static const auto& description() {
        static const auto d = json_record(record_tag<T>{});
        return d;
    }
};

} // namespace zuvo::json
