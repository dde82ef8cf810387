#pragma once
// Text as the string operators of predicates compare it: optionally with
// case folded and diacritics removed (NFD, combining marks dropped), so that
// "Résumé" CONTAINS[cd] "resume". Pure functions, any thread.

#include <string>
#include <string_view>

std::string foldTextForComparison(std::string_view text, bool caseInsensitive, bool diacriticInsensitive);
