#pragma once
// What counts as "nothing" among block results: a null Value or a null
// pointer. The collection operations keep a place for such a result where a
// collection needs one (map), and add nothing where the platform added
// nothing (in-place map of a mutable set).

#include <type_traits>

template <typename T>
bool BXIsNil(const T& value) {
    if constexpr (requires { value.isNull(); }) {
        return value.isNull();
    } else if constexpr (requires { value == nullptr; }) {
        return value == nullptr;
    } else {
        return false;
    }
}
