/*
 * Keeps the general pasteboard in a static that is built once and every other named pasteboard in
 * a mutex-guarded map, so looking up a name returns the same shared object until that name is
 * removed. Every write goes through replaceItems, which swaps the whole item list and bumps
 * changeCount under the pasteboard's own lock. The typed getters all read the first item through
 * valueForPasteboardType and convert what they find. When the general pasteboard gets text, the
 * mirror callback is copied under the registry lock and called after both locks are released.
 */
#include "platform/ui/UIPasteboard.h"

#include <atomic>
#include <map>

#include "platform/foundation/NSURL.h"
#include "platform/foundation/ProcessLifetime.h"
#include "platform/graphics/UIImage.h"

namespace {

// Shared by all named pasteboards: `named` holds the one instance for each name and `mirror` holds
// the host callback, and both are touched only under `mutex`.
struct Registry {
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<UIPasteboard>> named;
    std::function<void(const std::string&)> mirror;
};

// Never destroyed: any thread may copy or paste, also while the process exits.
Registry& registry() {
    static ProcessLifetime<Registry> instance;
    return *instance;
}

}  // namespace

std::shared_ptr<UIPasteboard> UIPasteboard::generalPasteboard() {
    // Built on the first call and shared by every caller afterwards; removePasteboardWithName only
    // empties it.
    static const ProcessLifetime<std::shared_ptr<UIPasteboard>> general(
        std::make_shared<UIPasteboard>(UIPasteboardNameGeneral));
    return *general;
}

std::shared_ptr<UIPasteboard> UIPasteboard::pasteboardWithName(const std::string& name, bool create) {
    // The general name always resolves to the static instance, so it never enters the map and a
    // second "general" object is never made.
    if (name == UIPasteboardNameGeneral) return generalPasteboard();
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    // An existing entry wins even when `create` is true, so two callers asking for one name share
    // one object.
    if (auto it = r.named.find(name); it != r.named.end()) return it->second;
    if (!create) return nullptr;
    auto pasteboard = std::make_shared<UIPasteboard>(name);
    r.named[name] = pasteboard;
    return pasteboard;
}

std::shared_ptr<UIPasteboard> UIPasteboard::pasteboardWithUniqueName() {
    // Shared by all threads; each increment hands out a distinct number.
    static std::atomic<unsigned long> next{1};
    while (true) {
        const std::string name = "pasteboard-" + std::to_string(next++);
        // A name already made by hand (such as "pasteboard-3") is skipped, and the loop tries the
        // next number.
        if (!pasteboardWithName(name, false)) return pasteboardWithName(name, true);
    }
}

void UIPasteboard::removePasteboardWithName(const std::string& name) {
    if (name == UIPasteboardNameGeneral) {
        // Clearing goes through setItems, so it still counts as a change and bumps changeCount.
        generalPasteboard()->setItems({});
        return;
    }
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    // Only the map's reference goes away: existing holders keep a working pasteboard, and a later
    // pasteboardWithName(name, true) makes a new, empty one whose changeCount starts at 0.
    r.named.erase(name);
}

void UIPasteboard::setGeneralPasteboardMirror(std::function<void(const std::string&)> mirror) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    r.mirror = std::move(mirror);
}

bool UIPasteboard::isPersistent() const {
    std::lock_guard lock(mutex_);
    return persistent_;
}

void UIPasteboard::setPersistent(bool persistent) {
    std::lock_guard lock(mutex_);
    persistent_ = persistent;
}

long UIPasteboard::changeCount() const {
    std::lock_guard lock(mutex_);
    return changeCount_;
}

std::vector<std::string> UIPasteboard::pasteboardTypes() const {
    std::lock_guard lock(mutex_);
    return items_.empty() ? std::vector<std::string>{} : items_.front().keys();
}

bool UIPasteboard::containsPasteboardType(const std::string& type) const {
    std::lock_guard lock(mutex_);
    return !items_.empty() && items_.front().contains(type);
}

Value UIPasteboard::valueForPasteboardType(const std::string& type) const {
    std::lock_guard lock(mutex_);
    if (items_.empty()) return Value();
    // A missing item and a missing type both give a default Value, which the typed getters treat
    // as absent.
    const Value* value = items_.front().find(type);
    return value ? *value : Value();
}

void UIPasteboard::replaceItems(std::vector<ValueDictionary> items) {
    // Filled in only when mirroring applies; an empty function means there is no call to make.
    std::function<void(const std::string&)> mirror;
    std::string text;
    {
        std::lock_guard lock(mutex_);
        items_ = std::move(items);
        ++changeCount_;
        // Mirroring happens only for a write to the general pasteboard whose first item has a text
        // value; setting a URL or an image leaves the host clipboard alone.
        if (name_ == UIPasteboardNameGeneral && !items_.empty())
            if (const Value* value = items_.front().find(UIPasteboardTypeText); value && value->ifText()) {
                text = *value->ifText();
                auto& r = registry();
                std::lock_guard registryLock(r.mutex);
                mirror = r.mirror;
            }
    }
    // Called with both locks released, so the callback can read this pasteboard without blocking
    // on mutex_.
    if (mirror) mirror(text);
}

void UIPasteboard::setValue(const Value& value, const std::string& type) {
    // Each single-value setter throws away all other items and types; after setString and then
    // setURL, string() returns nullopt.
    ValueDictionary item;
    item.set(type, value);
    replaceItems({std::move(item)});
}

std::optional<NSData> UIPasteboard::dataForPasteboardType(const std::string& type) const {
    const Value value = valueForPasteboardType(type);
    if (const NSData* data = value.ifData()) return *data;
    // Text is handed out as bytes, so dataForPasteboardType also works for a string stored with
    // setString.
    if (const std::string* text = value.ifText()) return NSData::fromString(*text);
    return std::nullopt;
}

void UIPasteboard::setData(const NSData& data, const std::string& type) { setValue(Value(data), type); }

std::optional<std::string> UIPasteboard::string() const {
    const Value value = valueForPasteboardType(UIPasteboardTypeText);
    const std::string* text = value.ifText();
    if (!text) return std::nullopt;
    return *text;
}

void UIPasteboard::setString(const std::string& text) { setValue(Value(text), UIPasteboardTypeText); }

std::shared_ptr<NSURL> UIPasteboard::URL() const {
    const Value value = valueForPasteboardType(UIPasteboardTypeURL);
    if (auto url = value.objectAs<NSURL>()) return url;
    // A URL stored as text is parsed when it is read.
    if (const std::string* text = value.ifText()) return NSURL::URLWithString(*text);
    return nullptr;
}

void UIPasteboard::setURL(const std::shared_ptr<NSURL>& url) {
    // A null URL clears every item instead of storing a null value.
    if (!url) return setItems({});
    setValue(Value(url), UIPasteboardTypeURL);
}

std::shared_ptr<UIImage> UIPasteboard::image() const {
    const Value value = valueForPasteboardType(UIPasteboardTypePNG);
    if (auto image = value.objectAs<UIImage>()) return image;
    // PNG bytes stored with setData are decoded into an image when read.
    if (const NSData* data = value.ifData()) return UIImage::imageWithData(*data);
    return nullptr;
}

void UIPasteboard::setImage(const std::shared_ptr<UIImage>& image) {
    if (!image) return setItems({});
    setValue(Value(image), UIPasteboardTypePNG);
}

std::vector<ValueDictionary> UIPasteboard::items() const {
    std::lock_guard lock(mutex_);
    return items_;
}

void UIPasteboard::setItems(std::vector<ValueDictionary> items) { replaceItems(std::move(items)); }

std::size_t UIPasteboard::numberOfItems() const {
    std::lock_guard lock(mutex_);
    return items_.size();
}
