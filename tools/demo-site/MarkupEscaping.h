#pragma once
// Escapes text for the site's HTML pages and XML replies alike. The five
// markup characters become references; the apostrophe is written "&#39;",
// which both HTML and XML read, and a carriage return "&#13;", so that XML's
// line-end folding cannot change the text a reader gets back. A pure function.

#include <string>
#include <string_view>

namespace demosite {

std::string escapeMarkup(std::string_view text);

}  // namespace demosite
