#pragma once
// UILocalizedIndexedCollation: how a sectioned, indexed list groups texts in
// the user's language: the section titles in the language's alphabetical
// order (for English "A" to "Z"), then "#" for everything that falls outside
// the alphabet (digits, symbols, other scripts, the empty text), and the
// section a given text belongs to. Letters are grouped the way the language
// reads them: "Émile" goes with "E" in French, "Ølstad" after "Z" in
// Norwegian. The index titles are the section titles.
//
// Built on the collation data of the user's locale (NSLocale::currentLocale)
// at the time currentCollation() is called. Immutable once made: any thread.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class UILocalizedIndexedCollation final {
    struct Passkey {};

public:
    explicit UILocalizedIndexedCollation(Passkey, const std::string& localeIdentifier);
    ~UILocalizedIndexedCollation();

    // The collation of the user's locale (the same object while it stays the same).
    static std::shared_ptr<UILocalizedIndexedCollation> currentCollation();
    // The collation of a given locale ("de_DE", "sv_SE").
    static std::shared_ptr<UILocalizedIndexedCollation> collationForLocale(const std::string& localeIdentifier);

    const std::string& localeIdentifier() const { return localeIdentifier_; }
    const std::vector<std::string>& sectionTitles() const { return sectionTitles_; }
    const std::vector<std::string>& sectionIndexTitles() const { return sectionTitles_; }
    // The section a touch on the index strip at `indexTitleIndex` goes to.
    long sectionForSectionIndexTitleAtIndex(long indexTitleIndex) const;
    // The section `text` sorts into.
    long sectionForText(std::string_view text) const;

private:
    struct Buckets;
    std::string localeIdentifier_;
    std::vector<std::string> sectionTitles_;
    std::unique_ptr<Buckets> buckets_;
};
