#pragma once
// Escaping a value for a query of the public website.
//
// Letters, digits and ' * - . _ ~ stay as they are; every other character
// becomes "%" and two upper-case hexadecimal digits per byte of its Latin-1
// form (so "é" is "%E9" and a blank "%20"). Text with a character outside
// Latin-1 has no such form; it is then escaped as UTF-8 throughout, so nothing
// the user typed is dropped. Pure; safe from any thread.

#include <string>
#include <string_view>

struct NSStringEscaping {
    static std::string escape(std::string_view text);
};
