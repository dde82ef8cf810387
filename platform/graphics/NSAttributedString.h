#pragma once
// Text with attributes over ranges (fonts, colours, paragraph styles, ...;
// the names are in CTStringAttributes.h). Text is UTF-8; lengths, indices and
// ranges count UTF-16 code units, as the platform's text does.
//
// NSAttributedString does not change once shared; NSMutableAttributedString
// is built and edited on one thread. A range outside the text raises
// NSRangeException. Adjacent runs with equal attributes are always merged,
// so equal texts with equal attributes compare equal however they were built.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/NSObject.h"
#include "platform/foundation/Value.h"
#include "platform/graphics/CFRange.h"

class NSMutableAttributedString;

class NSAttributedString : public NSObject {
public:
    static std::shared_ptr<NSAttributedString> create(std::string text, ValueDictionary attributes = {});

    const std::string& string() const { return text_; }
    CFIndex length() const { return CFIndex(offsets_.size()) - 1; }

    // The attributes of the character at index, and where they hold unchanged.
    const ValueDictionary& attributesAtIndex(CFIndex index, CFRange* effectiveRange = nullptr) const;
    // One attribute at index (null when absent), and where it holds unchanged.
    Value attributeAtIndex(const std::string& name, CFIndex index, CFRange* effectiveRange = nullptr) const;
    // Every run of attributes inside range, in order; set *stop to end early.
    void enumerateAttributesInRange(
        CFRange range, const std::function<void(const ValueDictionary&, CFRange, bool* stop)>& block) const;

    std::shared_ptr<NSAttributedString> attributedSubstringFromRange(CFRange range) const;
    std::shared_ptr<NSAttributedString> copy() const;
    std::shared_ptr<NSMutableAttributedString> mutableCopy() const;

    bool isEqualToAttributedString(const NSAttributedString& other) const;
    bool isEqual(const NSObject& other) const override;
    std::string description() const override;

    // UTF-8 helpers: the byte offset where the UTF-16 index starts (clamped
    // to the text), the index of a byte offset, and the text of a range.
    std::size_t byteOffsetForIndex(CFIndex index) const;
    CFIndex indexForByteOffset(std::size_t offset) const;
    std::string substringWithRange(CFRange range) const;

    NSAttributedString() : offsets_{0} {}

protected:
    friend class NSMutableAttributedString;

    struct Run {
        CFIndex start = 0;
        ValueDictionary attributes;
    };
    struct Segment {
        CFIndex length = 0;
        ValueDictionary attributes;
    };

    void checkRange(CFRange range) const;
    std::vector<Segment> segments(CFRange range) const;
    void assign(std::string text, const std::vector<Segment>& segments);
    std::size_t runIndexAt(CFIndex index) const;
    void splitAt(CFIndex index);
    void normalize();

    std::string text_;
    std::vector<uint32_t> offsets_;  // byte offset of each UTF-16 unit, plus the end
    std::vector<Run> runs_;
};

class NSMutableAttributedString final : public NSAttributedString {
public:
    static std::shared_ptr<NSMutableAttributedString> create(std::string text, ValueDictionary attributes = {});

    void setAttributes(const ValueDictionary& attributes, CFRange range);
    void addAttribute(const std::string& name, const Value& value, CFRange range);
    void addAttributes(const ValueDictionary& attributes, CFRange range);
    void removeAttribute(const std::string& name, CFRange range);
    // New characters take the attributes of the first replaced character,
    // else of the one before, else of the one after.
    void replaceCharactersInRange(CFRange range, const std::string& text);
    void replaceCharactersInRange(CFRange range, const NSAttributedString& text);
    void deleteCharactersInRange(CFRange range);
    void insertAttributedString(const NSAttributedString& text, CFIndex index);
    void appendAttributedString(const NSAttributedString& text);
    void setAttributedString(const NSAttributedString& text);

private:
    void editAttributes(CFRange range, const std::function<void(ValueDictionary&)>& edit);
};

using NSAttributedStringPtr = std::shared_ptr<NSAttributedString>;
using NSMutableAttributedStringPtr = std::shared_ptr<NSMutableAttributedString>;
