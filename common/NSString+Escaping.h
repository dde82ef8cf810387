#pragma once
// Escaping a value for a query of the public website.
//
// Letters, digits and ' * - . _ ~ stay as they are; every other character
// becomes "%" and two upper-case hexadecimal digits per byte of its Latin-1
// form (so "é" is "%E9" and a blank "%20"). A character outside Latin-1 has no
// such form; it is written as its UTF-8 bytes instead, so nothing the user
// typed is dropped. Pure; safe from any thread.

#include <string>
#include <string_view>

struct NSStringEscaping {
    static std::string escape(std::string_view text);
};
