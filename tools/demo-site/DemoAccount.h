#pragma once
// The demo account the site offers out of the box. Made on the first start with
// a few favourites (with notes and tags), two saved pages (one the home page) and
// submissions in each state; on later starts only its password is brought in
// line with the one given on the command line. Runs once at start-up, before the
// server takes requests.

#include <cstdint>
#include <string>
#include <vector>

#include "tools/demo-site/Catalogue.h"
#include "tools/demo-site/SiteDatabase.h"

namespace demosite {

// False with a reason when the name or password is not acceptable.
bool ensureDemoAccount(SiteDatabase& database, const std::string& username,
                       const std::string& password, const std::vector<CatalogueCard>& catalogue,
                       std::int64_t now, std::string* error);

}  // namespace demosite
