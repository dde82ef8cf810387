#pragma once
// HTTPHeaderFields: the header dictionary of a URL request or an HTTP
// response: field names compared without regard to ASCII case, fields kept in
// the order they were first set, each name spelled as it was first given.
//
// A plain value (copy, compare); not synchronised, like any value. A
// response's fields are as many as its server sends: from kIndexedSize fields
// on, names are found through an index hashed with the keyed table hash, so
// that adding each field does not search all those before it.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/foundation/PositionIndex.h"

class HTTPHeaderFields {
public:
    using Field = std::pair<std::string, std::string>;

    HTTPHeaderFields() = default;
    HTTPHeaderFields(std::initializer_list<Field> fields);
    HTTPHeaderFields(const HTTPHeaderFields& other);
    HTTPHeaderFields(HTTPHeaderFields&& other) noexcept = default;
    HTTPHeaderFields& operator=(const HTTPHeaderFields& other);
    HTTPHeaderFields& operator=(HTTPHeaderFields&& other) noexcept = default;
    ~HTTPHeaderFields() = default;

    // The value of a field, whatever the case of `name`; nullptr when absent.
    const std::string* find(std::string_view name) const;
    std::optional<std::string> value(std::string_view name) const;
    bool contains(std::string_view name) const { return find(name) != nullptr; }

    // Replaces the value of an existing field (keeping its place and spelling)
    // or appends a new one.
    void set(std::string_view name, std::string_view value);
    // Appends `value` to an existing field's value after `separator`, or adds
    // the field.
    void add(std::string_view name, std::string_view value, std::string_view separator = ",");
    bool remove(std::string_view name);
    void clear() {
        fields_.clear();
        index_.reset();
    }

    std::size_t size() const { return fields_.size(); }
    bool empty() const { return fields_.empty(); }
    std::vector<Field>::const_iterator begin() const { return fields_.begin(); }
    std::vector<Field>::const_iterator end() const { return fields_.end(); }

    // Equal when both hold the same names (in any case) with equal values, in any order.
    bool operator==(const HTTPHeaderFields& other) const;
    bool operator!=(const HTTPHeaderFields& other) const { return !(*this == other); }

    // True when the two names are the same field.
    static bool sameName(std::string_view a, std::string_view b);

    // The number of fields from which names are found through the index.
    static constexpr std::size_t kIndexedSize = 16;

private:
    // The position of the field named `name`, or fields_.size().
    std::size_t position(std::string_view name) const;
    void append(std::string_view name, std::string_view value);

    std::vector<Field> fields_;
    // The fields' positions by name; none below kIndexedSize fields.
    std::unique_ptr<PositionIndex> index_;
};
