#pragma once

// A small owned JSON value tree: what a parsed command argument body is, and what the writers
// take. Numbers keep the reader's three kinds (unsigned, negative, floating point).
// Objects keep their members in the order given; parse_value() gives them sorted by key bytes
// with the last of repeated keys kept, so a record read from a parsed tree meets its keys in
// ascending byte order.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace zuvo::json {

class Value;
struct Member;
using Array = std::vector<Value>;
using Object = std::vector<Member>;

class Value {
  public:
    using Storage = std::variant<std::nullptr_t, bool, std::uint64_t, std::int64_t, double,
                                 std::string, Array, Object>;

    Value();
    Value(std::nullptr_t);
    Value(bool b);
    // Integers: non-negative ones are unsigned, negative ones signed.
    template <class I>
    requires(std::is_integral_v<I> && !std::is_same_v<I, bool> && !std::is_same_v<I, char>)
        Value(I i);
    Value(double d);
    Value(std::string s);
    Value(std::string_view s);
    Value(const char* s);
    Value(Array a);
    Value(Object o);
    // An absent optional is null.
    template <class T> Value(const std::optional<T>& o);

    bool is_null() const { return std::holds_alternative<std::nullptr_t>(storage_); }
    const bool* if_bool() const { return std::get_if<bool>(&storage_); }
    const std::uint64_t* if_unsigned() const { return std::get_if<std::uint64_t>(&storage_); }
    const std::int64_t* if_signed() const { return std::get_if<std::int64_t>(&storage_); }
    const double* if_double() const { return std::get_if<double>(&storage_); }
    const std::string* if_string() const { return std::get_if<std::string>(&storage_); }
    const Array* if_array() const { return std::get_if<Array>(&storage_); }
    const Object* if_object() const { return std::get_if<Object>(&storage_); }
    Array* if_array() { return std::get_if<Array>(&storage_); }
    Object* if_object() { return std::get_if<Object>(&storage_); }

    // The member under `key` of an object (the first of that name), or null when this is no
    // object or has no such member.
    const Value* find(std::string_view key) const;

    const Storage& storage() const { return storage_; }

    friend bool operator==(const Value&, const Value&);

  private:
    Storage storage_;
};

struct Member {
    std::string key;
    Value value;

    friend bool operator==(const Member&, const Member&) = default;
};

// Defined once Member is complete: building the storage needs every alternative whole.
inline Value::Value() : storage_(nullptr) {}
inline Value::Value(std::nullptr_t) : storage_(nullptr) {}
inline Value::Value(bool b) : storage_(b) {}
template <class I>
requires(std::is_integral_v<I> && !std::is_same_v<I, bool> &&
         !std::is_same_v<I, char>) Value::Value(I i) {
    if constexpr (std::is_signed_v<I>) {
        if (i < 0) {
            storage_ = static_cast<std::int64_t>(i);
            return;
        }
    }
    storage_ = static_cast<std::uint64_t>(i);
}
inline Value::Value(double d) : storage_(d) {}
inline Value::Value(std::string s) : storage_(std::move(s)) {}
inline Value::Value(std::string_view s) : storage_(std::string(s)) {}
inline Value::Value(const char* s) : storage_(std::string(s)) {}
inline Value::Value(Array a) : storage_(std::move(a)) {}
inline Value::Value(Object o) : storage_(std::move(o)) {}
template <class T> Value::Value(const std::optional<T>& o) : Value() {
    if (o) {
        *this = Value(*o);
    }
}

} // namespace zuvo::json
