#pragma once
// UIPasteboard: named, in-process stores of copied items. The general
// pasteboard always exists; named ones are made on request and live until
// removed (or the process ends). A pasteboard holds a list of items, each a
// dictionary from a type ("public.utf8-plain-text", "public.url",
// "public.png", or an application's own) to its value; the accessors below
// read and write the first item. Every change counts up changeCount.
//
// Shared by std::shared_ptr; safe from any thread (each pasteboard has its
// own lock). The desktop host may mirror the general pasteboard's text on
// the display's clipboard through setGeneralPasteboardMirror.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/NSData.h"
#include "platform/foundation/NSObject.h"
#include "platform/foundation/Value.h"

class NSURL;
class UIImage;

inline constexpr const char* UIPasteboardNameGeneral = "general";
inline constexpr const char* UIPasteboardTypeText = "public.utf8-plain-text";
inline constexpr const char* UIPasteboardTypeURL = "public.url";
inline constexpr const char* UIPasteboardTypePNG = "public.png";

class UIPasteboard final : public NSObject {
public:
    static std::shared_ptr<UIPasteboard> generalPasteboard();
    // The named pasteboard; made when missing and `create`, else nullptr.
    static std::shared_ptr<UIPasteboard> pasteboardWithName(const std::string& name, bool create);
    static std::shared_ptr<UIPasteboard> pasteboardWithUniqueName();
    // Forgets the named pasteboard (the general one only loses its items).
    static void removePasteboardWithName(const std::string& name);
    // Called with the general pasteboard's text whenever it is set.
    static void setGeneralPasteboardMirror(std::function<void(const std::string&)> mirror);

    const std::string& name() const { return name_; }
    bool isPersistent() const;
    void setPersistent(bool persistent);
    long changeCount() const;

    // The types of the first item.
    std::vector<std::string> pasteboardTypes() const;
    bool containsPasteboardType(const std::string& type) const;
    // The first item's value of the type (null when absent); setting
    // replaces every item by one holding only that value.
    Value valueForPasteboardType(const std::string& type) const;
    void setValue(const Value& value, const std::string& type);
    std::optional<NSData> dataForPasteboardType(const std::string& type) const;
    void setData(const NSData& data, const std::string& type);

    std::optional<std::string> string() const;
    void setString(const std::string& text);
    std::shared_ptr<NSURL> URL() const;
    void setURL(const std::shared_ptr<NSURL>& url);
    std::shared_ptr<UIImage> image() const;
    void setImage(const std::shared_ptr<UIImage>& image);

    std::vector<ValueDictionary> items() const;
    void setItems(std::vector<ValueDictionary> items);
    std::size_t numberOfItems() const;

    explicit UIPasteboard(std::string name) : name_(std::move(name)) {}

private:
    void replaceItems(std::vector<ValueDictionary> items);

    const std::string name_;
    mutable std::mutex mutex_;
    std::vector<ValueDictionary> items_;
    long changeCount_ = 0;
    bool persistent_ = false;
};

using UIPasteboardPtr = std::shared_ptr<UIPasteboard>;
