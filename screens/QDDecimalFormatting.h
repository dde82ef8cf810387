#pragma once
// Counts and page numbers as the screens show them: decimal digits with the
// user's locale's thousands grouping, or a comma every three digits where the
// locale groups none (the C locale). Any thread.

#include <string>

std::string QDFormattedDecimal(long long number);
