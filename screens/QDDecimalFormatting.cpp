/*
 * Formats an integer with thousands separators, using the environment's locale when it can be
 * built and the classic locale otherwise.
 */
#include "screens/QDDecimalFormatting.h"

#include <locale>
#include <sstream>
#include <stdexcept>

std::string QDFormattedDecimal(long long number) {
    std::locale locale = std::locale::classic();
    try {
        locale = std::locale("");
    } catch (const std::runtime_error&) {
    }
    if (std::use_facet<std::numpunct<char>>(locale).grouping().empty()) {
        const bool negative = number < 0;
        // Negating number + 1 and then adding 1 in unsigned arithmetic keeps the smallest long
        // long from overflowing.
        std::string digits = std::to_string(negative ? -(number + 1) + 1ULL : static_cast<unsigned long long>(number));
        // 1234567 gets commas at 4, then at 1: 1,234,567.
        for (long at = static_cast<long>(digits.size()) - 3; at > 0; at -= 3) digits.insert(std::size_t(at), ",");
        return negative ? "-" + digits : digits;
    }
    std::ostringstream out;
    out.imbue(locale);
    out << number;
    return out.str();
}
