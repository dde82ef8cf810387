/*
 * Returns the element when the index is in range, else raises NSRangeException; index 5 in a
 * three-element array reports "beyond bounds [0 .. 2]".
 */
#include "platform/foundation/NSArray.h"

#include <string>

#include "platform/foundation/NSException.h"

const Value& NSArray::objectAtIndex(const Value::Array& array, std::size_t index) {
    if (index < array.size()) return array[index];
    const std::string bounds =
        array.empty() ? "for empty array" : "[0 .. " + std::to_string(array.size() - 1) + "]";
    NSException::raise(NSRangeException,
                       "objectAtIndex: index " + std::to_string(index) + " beyond bounds " + bounds);
}
