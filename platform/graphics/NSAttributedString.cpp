/*
 * Keeps UTF-8 text alongside offsets_, which holds the byte offset of each UTF-16 unit plus an end
 * entry, so length() is offsets_.size() − 1 and index-to-byte lookups are direct. Attributes live
 * in runs_, sorted by start with the first run at 0; each run lasts until the next run's start or
 * the end of the text. Queries find a run by binary search in runIndexAt. Whole-text edits flatten
 * the string into length-only segments, splice them, and rebuild through assign. Attribute edits
 * split runs at the range ends, edit the runs in between, and then call normalize, which merges
 * equal neighbours and drops empty runs.
 */
#include "platform/graphics/NSAttributedString.h"

#include <algorithm>

#include "platform/foundation/NSException.h"

namespace {

// Byte offsets of each UTF-16 unit of the UTF-8 text (a malformed byte
// counts as one unit, as the replacement character would).
std::vector<uint32_t> utf16Offsets(const std::string& text) {
    // One entry per unit plus the end entry, so a string of n bytes never needs more than n + 1
    // entries.
    std::vector<uint32_t> offsets;
    offsets.reserve(text.size() + 1);
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        std::size_t length = 1;
        bool supplementary = false;
        // A four-byte sequence is a code point above the BMP, which UTF-16 stores as a surrogate
        // pair, so it takes two units.
        if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            supplementary = true;
        } else if (c >= 0xE0) {
            length = 3;
        } else if (c >= 0xC2 && c < 0xE0) {
            length = 2;
        }
        // A truncated sequence, or one whose following bytes are not continuation bytes
        // (10xxxxxx), is taken as a single one-byte unit. A lone continuation byte already has
        // length 1.
        if (length > 1) {
            bool valid = i + length <= text.size();
            for (std::size_t k = 1; valid && k < length; ++k)
                valid = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
            if (!valid) {
                length = 1;
                supplementary = false;
            }
        }
        offsets.push_back(uint32_t(i));
        // Both units of a pair map to the same byte start. Example: "a😀b" gives offsets [0, 1, 1,
        // 5, 6] and length 4.
        if (supplementary) offsets.push_back(uint32_t(i));
        i += length;
    }
    offsets.push_back(uint32_t(text.size()));
    return offsets;
}

}  // namespace

std::shared_ptr<NSAttributedString> NSAttributedString::create(std::string text, ValueDictionary attributes) {
    auto string = std::make_shared<NSAttributedString>();
    // Empty text gives 0 units, so assign skips the segment and the string has no runs.
    const auto units = CFIndex(utf16Offsets(text).size()) - 1;
    string->assign(std::move(text), {Segment{units, std::move(attributes)}});
    return string;
}

void NSAttributedString::checkRange(CFRange range) const {
    // The length is compared against length() − location rather than adding location + length, so
    // a huge length cannot overflow.
    if (range.location < 0 || range.length < 0 || range.location > length() ||
        range.length > length() - range.location)
        NSException::raise(NSRangeException, "Range {" + std::to_string(range.location) + ", " +
                                                 std::to_string(range.length) + "} out of bounds; string length " +
                                                 std::to_string(length()));
}

std::size_t NSAttributedString::runIndexAt(CFIndex index) const {
    // upper_bound finds the first run starting after index, and the run before it contains index.
    // Example: run starts 0, 3, 7 and index 5 give 1. Callers must ensure runs_ is non-empty and
    // index ≥ 0.
    auto it = std::upper_bound(runs_.begin(), runs_.end(), index,
                               [](CFIndex value, const Run& run) { return value < run.start; });
    return std::size_t(it - runs_.begin()) - 1;
}

const ValueDictionary& NSAttributedString::attributesAtIndex(CFIndex index, CFRange* effectiveRange) const {
    if (index < 0 || index >= length())
        NSException::raise(NSRangeException, "Index " + std::to_string(index) + " out of bounds; string length " +
                                                 std::to_string(length()));
    const std::size_t i = runIndexAt(index);
    if (effectiveRange) {
        // Because normalize merges equal neighbours, a single run is already the widest range with
        // these attributes. The returned reference points into runs_ and lasts only until the next
        // edit.
        const CFIndex end = i + 1 < runs_.size() ? runs_[i + 1].start : length();
        *effectiveRange = CFRangeMake(runs_[i].start, end - runs_[i].start);
    }
    return runs_[i].attributes;
}

Value NSAttributedString::attributeAtIndex(const std::string& name, CFIndex index, CFRange* effectiveRange) const {
    CFRange run;
    const ValueDictionary& attributes = attributesAtIndex(index, &run);
    const Value* found = attributes.find(name);
    const Value value = found ? *found : Value();
    if (effectiveRange) {
        // Widen over neighbouring runs that hold the same value.
        std::size_t first = runIndexAt(index), last = first;
        auto valueOf = [&](std::size_t i) {
            const Value* v = runs_[i].attributes.find(name);
            return v ? *v : Value();
        };
        while (first > 0 && valueOf(first - 1) == value) --first;
        while (last + 1 < runs_.size() && valueOf(last + 1) == value) ++last;
        const CFIndex end = last + 1 < runs_.size() ? runs_[last + 1].start : length();
        *effectiveRange = CFRangeMake(runs_[first].start, end - runs_[first].start);
    }
    return value;
}

void NSAttributedString::enumerateAttributesInRange(
    CFRange range, const std::function<void(const ValueDictionary&, CFRange, bool* stop)>& block) const {
    checkRange(range);
    if (range.length == 0) return;
    const CFIndex end = range.location + range.length;
    // Each run that overlaps the range is reported once, clipped to the range. Example: runs 0–4
    // and 4–10 with range {2, 5} report {2, 2} and {4, 3}.
    for (std::size_t i = runIndexAt(range.location); i < runs_.size() && runs_[i].start < end; ++i) {
        const CFIndex runEnd = i + 1 < runs_.size() ? runs_[i + 1].start : length();
        const CFIndex from = std::max(runs_[i].start, range.location), to = std::min(runEnd, end);
        bool stop = false;
        block(runs_[i].attributes, CFRangeMake(from, to - from), &stop);
        if (stop) return;
    }
}

std::vector<NSAttributedString::Segment> NSAttributedString::segments(CFRange range) const {
    std::vector<Segment> result;
    // Segments hold only lengths, so they can be laid down again at any offset by assign. A
    // zero-length range returns early without a range check.
    if (range.length == 0) return result;
    enumerateAttributesInRange(range, [&](const ValueDictionary& attributes, CFRange run, bool*) {
        result.push_back(Segment{run.length, attributes});
    });
    return result;
}

void NSAttributedString::assign(std::string text, const std::vector<Segment>& segments) {
    text_ = std::move(text);
    offsets_ = utf16Offsets(text_);
    runs_.clear();
    CFIndex start = 0;
    for (const Segment& segment : segments) {
        // Segments of zero or negative length are skipped. The last run reaches the end of the
        // text; runs starting at or past the end are removed by normalize.
        if (segment.length <= 0) continue;
        runs_.push_back(Run{start, segment.attributes});
        start += segment.length;
    }
    normalize();
}

void NSAttributedString::splitAt(CFIndex index) {
    // Nothing to split at either end of the text. Otherwise a copy of the containing run starts at
    // index, so a later edit touches only one side. Example: one run over 10 units split at 4
    // gives runs at 0 and 4 with equal attributes.
    if (index <= 0 || index >= length()) return;
    const std::size_t i = runIndexAt(index);
    if (runs_[i].start == index) return;
    runs_.insert(runs_.begin() + std::ptrdiff_t(i) + 1, Run{index, runs_[i].attributes});
}

void NSAttributedString::normalize() {
    std::vector<Run> merged;
    for (Run& run : runs_) {
        // runs_ is sorted, so once one run starts at or past the end, so do all the runs after it.
        // With empty text, no runs remain.
        if (run.start >= length()) break;
        // Equal attributes fold into the previous run; that run simply stretches over the skipped
        // run's text.
        if (!merged.empty() && merged.back().attributes == run.attributes) continue;
        merged.push_back(std::move(run));
    }
    runs_ = std::move(merged);
}

std::size_t NSAttributedString::byteOffsetForIndex(CFIndex index) const {
    if (index <= 0) return 0;
    if (index >= length()) return text_.size();
    // Both units of a surrogate pair give the pair's first byte, so a range that starts or ends
    // between them covers the whole character.
    return offsets_[std::size_t(index)];
}

CFIndex NSAttributedString::indexForByteOffset(std::size_t offset) const {
    // lower_bound picks the first unit starting at or after offset, so an offset inside a
    // multi-byte character rounds up to the next character. An offset past the text maps to
    // length().
    auto it = std::lower_bound(offsets_.begin(), offsets_.end(), uint32_t(std::min(offset, text_.size())));
    return CFIndex(it - offsets_.begin());
}

std::string NSAttributedString::substringWithRange(CFRange range) const {
    checkRange(range);
    const std::size_t from = byteOffsetForIndex(range.location);
    return text_.substr(from, byteOffsetForIndex(range.location + range.length) - from);
}

std::shared_ptr<NSAttributedString> NSAttributedString::attributedSubstringFromRange(CFRange range) const {
    auto result = std::make_shared<NSAttributedString>();
    result->assign(substringWithRange(range), segments(range));
    return result;
}

std::shared_ptr<NSAttributedString> NSAttributedString::copy() const {
    auto result = std::make_shared<NSAttributedString>();
    // The members are copied directly, so the offsets table is not rebuilt.
    result->text_ = text_;
    result->offsets_ = offsets_;
    result->runs_ = runs_;
    return result;
}

std::shared_ptr<NSMutableAttributedString> NSAttributedString::mutableCopy() const {
    auto result = std::make_shared<NSMutableAttributedString>();
    result->setAttributedString(*this);
    return result;
}

bool NSAttributedString::isEqualToAttributedString(const NSAttributedString& other) const {
    // Equality of the runs holds only because both strings are normalized, so equal content always
    // has identical runs.
    if (text_ != other.text_ || runs_.size() != other.runs_.size()) return false;
    for (std::size_t i = 0; i < runs_.size(); ++i)
        if (runs_[i].start != other.runs_[i].start || runs_[i].attributes != other.runs_[i].attributes) return false;
    return true;
}

bool NSAttributedString::isEqual(const NSObject& other) const {
    auto* string = dynamic_cast<const NSAttributedString*>(&other);
    return string && isEqualToAttributedString(*string);
}

std::string NSAttributedString::description() const {
    std::string result;
    for (std::size_t i = 0; i < runs_.size(); ++i) {
        const CFIndex end = i + 1 < runs_.size() ? runs_[i + 1].start : length();
        result += substringWithRange(CFRangeMake(runs_[i].start, end - runs_[i].start));
        // Each run's text is followed by the description of its attributes.
        result += Value(runs_[i].attributes).description();
    }
    return result;
}

std::shared_ptr<NSMutableAttributedString> NSMutableAttributedString::create(std::string text,
                                                                            ValueDictionary attributes) {
    auto string = std::make_shared<NSMutableAttributedString>();
    // Built as an immutable string first, then copied in, so both types share one path for offsets
    // and runs.
    string->setAttributedString(*NSAttributedString::create(std::move(text), std::move(attributes)));
    return string;
}

void NSMutableAttributedString::editAttributes(CFRange range, const std::function<void(ValueDictionary&)>& edit) {
    checkRange(range);
    if (range.length == 0) return;
    // Splitting at both ends first confines the edit to whole runs inside the range. normalize
    // then merges any runs left equal. Example: one run A over 10 units with addAttribute on {2,
    // 3} gives runs 0:A, 2:A+name, 5:A.
    splitAt(range.location);
    splitAt(range.location + range.length);
    const CFIndex end = range.location + range.length;
    for (std::size_t i = runIndexAt(range.location); i < runs_.size() && runs_[i].start < end; ++i)
        edit(runs_[i].attributes);
    normalize();
}

void NSMutableAttributedString::setAttributes(const ValueDictionary& attributes, CFRange range) {
    editAttributes(range, [&](ValueDictionary& current) { current = attributes; });
}

void NSMutableAttributedString::addAttribute(const std::string& name, const Value& value, CFRange range) {
    editAttributes(range, [&](ValueDictionary& current) { current.set(name, value); });
}

void NSMutableAttributedString::addAttributes(const ValueDictionary& attributes, CFRange range) {
    editAttributes(range, [&](ValueDictionary& current) {
        for (const auto& [key, value] : attributes) current.set(key, value);
    });
}

void NSMutableAttributedString::removeAttribute(const std::string& name, CFRange range) {
    editAttributes(range, [&](ValueDictionary& current) { current.remove(name); });
}

void NSMutableAttributedString::replaceCharactersInRange(CFRange range, const std::string& text) {
    checkRange(range);
    // A copy, not a reference, because the runs it came from are replaced by assign. An empty
    // string has no runs, so the new text gets no attributes.
    ValueDictionary attributes;
    if (range.length > 0) attributes = attributesAtIndex(range.location);
    else if (range.location > 0) attributes = attributesAtIndex(range.location - 1);
    else if (length() > 0) attributes = attributesAtIndex(0);
    replaceCharactersInRange(range, *NSAttributedString::create(text, attributes));
}

void NSMutableAttributedString::replaceCharactersInRange(CFRange range, const NSAttributedString& text) {
    checkRange(range);
    const CFIndex end = range.location + range.length;
    // The prefix, the inserted text's runs and the tail are joined as segments, and the bytes are
    // spliced at the matching byte offsets. assign then rebuilds offsets and merges runs that now
    // touch.
    std::vector<Segment> pieces = segments(CFRangeMake(0, range.location));
    const std::vector<Segment> middle = text.segments(CFRangeMake(0, text.length()));
    const std::vector<Segment> tail = segments(CFRangeMake(end, length() - end));
    pieces.insert(pieces.end(), middle.begin(), middle.end());
    pieces.insert(pieces.end(), tail.begin(), tail.end());
    std::string bytes = text_.substr(0, byteOffsetForIndex(range.location)) + text.string() +
                        text_.substr(byteOffsetForIndex(end));
    assign(std::move(bytes), pieces);
}

void NSMutableAttributedString::deleteCharactersInRange(CFRange range) {
    // A default string has no text and no runs, so replacing with it removes the range.
    replaceCharactersInRange(range, NSAttributedString());
}

void NSMutableAttributedString::insertAttributedString(const NSAttributedString& text, CFIndex index) {
    replaceCharactersInRange(CFRangeMake(index, 0), text);
}

void NSMutableAttributedString::appendAttributedString(const NSAttributedString& text) {
    replaceCharactersInRange(CFRangeMake(length(), 0), text);
}

void NSMutableAttributedString::setAttributedString(const NSAttributedString& text) {
    text_ = text.text_;
    offsets_ = text.offsets_;
    runs_ = text.runs_;
}
