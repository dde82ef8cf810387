/*
 * Creates and seeds the demo account on first start, and on later starts only brings its password
 * in line. ensureDemoAccount checks the name and password first. It then either updates an
 * existing account's hash, or creates the account with an address built from the lowercased name
 * and hands it to seedContent. seedContent adds favourites with notes and tags, two saved pages
 * (the first made the home page) and five submissions. Seeding runs only when the account is
 * created, so content changed later is kept across restarts.
 */
#include "tools/demo-site/DemoAccount.h"

#include <fmt/format.h>

#include "tools/demo-site/AccountRules.h"
#include "tools/demo-site/FormEncoding.h"
#include "tools/demo-site/PasswordHasher.h"

namespace demosite {
namespace {

// Seconds in a day; every seeded time is an offset from now in these units.
constexpr std::int64_t kDay = 24 * 3600;

void seedContent(SiteDatabase& database, std::int64_t account,
                 const std::vector<CatalogueCard>& catalogue, std::int64_t now) {
    struct Favourite {
        std::size_t index;
        const char* notes;
        const char* tags;
    };
    // Spread over the catalogue; the notes keep their line breaks on purpose.
    const Favourite favourites[] = {
        {3, "Shot just before the rain.\n  Worth a print.", "print, rain"},
        {17, "", "blue, calm"},
        {29, "Ask the author about the lens.", ""},
        {41, "", "print"},
        {58, "Lovely light.", "blue"},
        {77, "", ""},
        {102, "", "calm, night walk"},
        {133, "Wallpaper candidate.", "print, blue"},
        {166, "", ""},
        {201, "", "night walk"},
    };
    // Favourites are dated from forty days back, each 3 days and an hour after the previous one,
    // so the tenth lands 40d − 9×(3d+1h), that is 12 days and 15 hours before now.
    std::int64_t added = now - 40 * kDay;
    for (const auto& favourite : favourites) {
        // The index is reduced modulo the catalogue size so a smaller catalogue still yields a
        // card; with 100 cards, index 133 would pick position 33.
        const int cardId = catalogue.at(favourite.index % catalogue.size()).id;
        database.setFavorite(account, cardId, true, added);
        added += 3 * kDay + 3600;
        // Empty strings are skipped, so only entries with text get notes or tags; tags are stored
        // both as typed and split into a list.
        if (*favourite.notes) database.setNotes(account, cardId, favourite.notes);
        if (*favourite.tags) database.setTags(account, cardId, favourite.tags, splitList(favourite.tags));
    }

    const SavedPageRow night = database.createSavedPage(
        account, "Night favourites",
        R"({"cats_included":["Night"],"sort":"by-favorited","time_period":"all-time"})");
    database.createSavedPage(account, "This week", R"({"sort":"by-date","time_period":"last-week"})");
    // The first saved page's id, returned by createSavedPage, becomes the account's home page.
    database.setHomepage(account, night.id);

    // The two accepted entries carry a second timestamp, the pending and rejected ones nullopt,
    // and only the rejected one a message.
    const SubmissionRow submissions[] = {
        {SubmissionOutcome::Accepted, "Harbour at dawn", now - 60 * kDay, now - 55 * kDay, ""},
        {SubmissionOutcome::Accepted, "Copper rooftops", now - 30 * kDay, now - 26 * kDay, ""},
        {SubmissionOutcome::Pending, "Fox in the snow", now - 2 * kDay, std::nullopt, ""},
        {SubmissionOutcome::Pending, "Night market", now - kDay / 2, std::nullopt, ""},
        {SubmissionOutcome::Rejected, "Blurry heron", now - 20 * kDay, std::nullopt,
         "The picture is out of focus; please send a sharper one."},
    };
    for (const auto& submission : submissions) database.addSubmission(account, submission);
}

}  // namespace

bool ensureDemoAccount(SiteDatabase& database, const std::string& username,
                       const std::string& password, const std::vector<CatalogueCard>& catalogue,
                       std::int64_t now, std::string* error) {
    if (!isAcceptableUsername(username)) {
        if (error) *error = fmt::format("\"{}\" is not a usable user name (letters, digits, . - _)", username);
        return false;
    }
    if (!isAcceptablePassword(password)) {
        if (error) *error = "the demo password must be 1 to 200 characters";
        return false;
    }
    // An existing account is never reseeded; its hash is replaced only when the given password no
    // longer verifies, so a restart with the same password writes nothing.
    if (auto existing = database.account(username)) {
        if (!verifyPassword(password, existing->passwordHash))
            database.setPasswordHash(existing->id, hashPassword(password));
        return true;
    }
    std::int64_t id = 0;
    const std::string email = fmt::format("{}@demo.invalid", lowerAscii(username));
    // Any result other than Created is reported as the address being taken.
    if (database.createAccount(username, email, hashPassword(password), &id) != NewAccountResult::Created) {
        if (error) *error = fmt::format("cannot make the demo account: {} is taken", email);
        return false;
    }
    seedContent(database, id, catalogue, now);
    return true;
}

}  // namespace demosite
