#include "platform/ui/UILocalizedIndexedCollation.h"

#include <unicode/alphaindex.h>
#include <unicode/locid.h>

#include <mutex>

#include "platform/foundation/NSLocale.h"
#include "platform/foundation/ProcessLifetime.h"

namespace {
constexpr const char* kOtherSectionTitle = "#";
}  // namespace

// The alphabetic index of the locale and, for each of its buckets, the
// section it stands for (buckets outside the alphabet share the "#" section).
struct UILocalizedIndexedCollation::Buckets {
    std::unique_ptr<icu::AlphabeticIndex> index;
    std::vector<long> sectionOfBucket;
    // AlphabeticIndex keeps state while it answers; one question at a time.
    std::mutex mutex;
};

UILocalizedIndexedCollation::UILocalizedIndexedCollation(Passkey, const std::string& localeIdentifier)
    : localeIdentifier_(localeIdentifier), buckets_(std::make_unique<Buckets>()) {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale locale(localeIdentifier.empty() ? "en_US" : localeIdentifier.c_str());
    auto index = std::make_unique<icu::AlphabeticIndex>(locale, status);
    if (U_SUCCESS(status)) {
        // The buckets of the locale's own alphabet only: texts in other
        // scripts go to "#", as they do on the platform.
        int32_t count = index->getBucketCount(status);
        index->resetBucketIterator(status);
        for (int32_t i = 0; U_SUCCESS(status) && i < count && index->nextBucket(status); ++i) {
            if (index->getBucketLabelType() == U_ALPHAINDEX_NORMAL) {
                std::string label;
                index->getBucketLabel().toUTF8String(label);
                buckets_->sectionOfBucket.push_back(static_cast<long>(sectionTitles_.size()));
                sectionTitles_.push_back(label);
            } else {
                buckets_->sectionOfBucket.push_back(-1);
            }
        }
    }
    if (U_SUCCESS(status)) buckets_->index = std::move(index);
    const long other = static_cast<long>(sectionTitles_.size());
    sectionTitles_.push_back(kOtherSectionTitle);
    for (long& section : buckets_->sectionOfBucket)
        if (section < 0) section = other;
}

UILocalizedIndexedCollation::~UILocalizedIndexedCollation() = default;

std::shared_ptr<UILocalizedIndexedCollation> UILocalizedIndexedCollation::currentCollation() {
    return collationForLocale(NSLocale::currentLocale()->localeIdentifier());
}

std::shared_ptr<UILocalizedIndexedCollation> UILocalizedIndexedCollation::collationForLocale(
    const std::string& localeIdentifier) {
    // Never destroyed: any thread may ask for a collation, also while the process exits.
    struct Last {
        std::mutex mutex;
        std::shared_ptr<UILocalizedIndexedCollation> collation;
    };
    static ProcessLifetime<Last> last;
    std::lock_guard<std::mutex> lock(last->mutex);
    if (!last->collation || last->collation->localeIdentifier() != localeIdentifier)
        last->collation = std::make_shared<UILocalizedIndexedCollation>(Passkey{}, localeIdentifier);
    return last->collation;
}

long UILocalizedIndexedCollation::sectionForSectionIndexTitleAtIndex(long indexTitleIndex) const {
    if (indexTitleIndex < 0) return 0;
    const long last = static_cast<long>(sectionTitles_.size()) - 1;
    return indexTitleIndex > last ? last : indexTitleIndex;
}

long UILocalizedIndexedCollation::sectionForText(std::string_view text) const {
    const long other = static_cast<long>(sectionTitles_.size()) - 1;
    if (!buckets_->index || text.empty()) return other;
    std::lock_guard<std::mutex> lock(buckets_->mutex);
    UErrorCode status = U_ZERO_ERROR;
    int32_t bucket = buckets_->index->getBucketIndex(
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size()))), status);
    if (U_FAILURE(status) || bucket < 0 || bucket >= static_cast<int32_t>(buckets_->sectionOfBucket.size()))
        return other;
    return buckets_->sectionOfBucket[static_cast<std::size_t>(bucket)];
}
