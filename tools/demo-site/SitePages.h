#pragma once
// The site's plain HTML pages, opened by the application's embedded browser: the
// home page, a blog post and a page per card, and the fixed pages of the site
// ("/faqs", "/terms", "/privacy", "/about-ipad", "/team", "/badges",
// "/advertise") and of its connect links. Pure functions of their inputs.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/demo-site/Catalogue.h"

namespace demosite {

// The fixed page at `path` ("/faqs", "/faqs/", "/connect/social-1", ...), or nullopt.
std::optional<std::string> fixedPage(std::string_view path, std::string_view siteName);

std::string homePage(std::string_view siteName, const std::vector<CatalogueCard>& newest);
std::string postPage(const CatalogueCard& card, std::string_view siteName);
std::string cardPage(const CatalogueCard& card, std::string_view siteName);
std::string notFoundPage(std::string_view path);
// The sharing service's page that shares `url` (with its title) to the
// service of that code, as the sharing kit opens it.
std::string sharingPage(std::string_view serviceCode, std::string_view url, std::string_view title);

}  // namespace demosite
