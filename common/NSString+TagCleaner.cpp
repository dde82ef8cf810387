#include "common/NSString+TagCleaner.h"

#include <algorithm>
#include <set>

#include "common/QDText.h"
#include "networking/blocks/NSArray+BlockExtras.h"

namespace {

std::vector<std::string> splitAtCommas(const std::string& text) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        pieces.push_back(text.substr(start, comma - start));
        if (comma == std::string::npos) return pieces;
        start = comma + 1;
    }
}

}  // namespace

std::vector<std::string> NSStringTagCleaner::tags(std::string_view text) {
    const auto trimmed = NSArrayBlockExtras::map(splitAtCommas(QDLowercaseString(text)),
                                                 [](const std::string& piece) { return QDTrimmedString(piece); });
    const auto nonEmpty = NSArrayBlockExtras::select(trimmed, [](const std::string& piece) { return !piece.empty(); });

    const std::set<std::string> unique(nonEmpty.begin(), nonEmpty.end());
    std::vector<std::string> sorted(unique.begin(), unique.end());
    std::sort(sorted.begin(), sorted.end(),
              [](const std::string& a, const std::string& b) { return QDLocalizedCaseInsensitiveCompare(a, b) < 0; });
    return sorted;
}

std::string NSStringTagCleaner::cleanTags(std::string_view text) {
    std::string joined;
    for (const std::string& tag : tags(text)) {
        if (!joined.empty()) joined += ", ";
        joined += tag;
    }
    return joined;
}
