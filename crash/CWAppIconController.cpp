/*
 * Finds the application icon by trying the information dictionary's sources in a fixed order, each
 * of which gives a list of names. Every list is widened with @2x and ~ipad variants, each
 * candidate file is loaded, and the largest image that CWIcon accepts wins. A malformed field is
 * logged and the next source is tried. applicationIcon caches the first icon found.
 */
#include "crash/CWAppIconController.h"

#include "crash/CWLog.h"
#include "platform/foundation/NSBundle.h"
#include "platform/foundation/NSString.h"
#include "platform/graphics/UIImage.h"

namespace {

void logMalformed(const std::string& key) { CWAlwaysLog("[Crashwatch] Info.plist field " + key + " appears malformed"); }

}  // namespace

CWAppIconController::CWAppIconController()
    : CWAppIconController(NSBundle::mainBundle()->infoDictionary(), NSBundle::mainBundle()->bundlePath()) {}

CWAppIconController::CWAppIconController(Value appInfoDictionary, std::string iconRootPath)
    : appInfoDictionary_(std::move(appInfoDictionary)), iconRootPath_(std::move(iconRootPath)) {}

std::shared_ptr<CWIcon> CWAppIconController::applicationIcon() {
    // Only a found icon is cached; a nullptr result leaves the cache empty, so the next call
    // searches the bundle again.
    if (!cachedAppIcon_) cachedAppIcon_ = fetchApplicationIcon();
    return cachedAppIcon_;
}

CWIconSize CWAppIconController::sizeForImage(const std::shared_ptr<UIImage>& image) {
    if (!image) return {};
    // Pixel size is points times scale. Example: a 76 x 76 image at scale 2 gives 152 x 152.
    return {static_cast<float>(image->size().width * image->scale()),
            static_cast<float>(image->size().height * image->scale())};
}

bool CWAppIconController::isIconImageFileNameExtensionPresentInName(const std::string& name) {
    // Compared in lower case, so "Icon.PNG" counts as having its extension.
    return NSString::lowercaseString(NSString::pathExtension(name)) == "png";
}

void CWAppIconController::addIconNameWithModifier(const std::string& modifier, const std::string& name,
                                                  std::set<std::string>& names) {
    // Names already ending in .png get no variants, because the modifier would have to go before
    // the extension: "Icon" gains "Icon@2x", but "Icon.png" stays alone.
    if (!isIconImageFileNameExtensionPresentInName(name)) names.insert(name + modifier);
}

std::set<std::string> CWAppIconController::iconNameSetWithAlternateNamesAddedToIconNameSet(
    const std::set<std::string>& names) {
    std::set<std::string> all = names;
    // Variants are made only from the caller's names, not from ones just added, so "Icon" yields
    // exactly four candidates: Icon, Icon@2x, Icon~ipad and Icon@2x~ipad.
    for (const std::string& name : names)
        for (const char* modifier : {"@2x", "~ipad", "@2x~ipad"}) addIconNameWithModifier(modifier, name, all);
    return all;
}

std::shared_ptr<CWIcon> CWAppIconController::largestIconInIconNames(const std::vector<std::string>& names,
                                                                    bool prerendered) const {
    const auto candidates = iconNameSetWithAlternateNamesAddedToIconNameSet({names.begin(), names.end()});
    std::string bestPath;
    CWIconSize bestSize;
    float bestArea = 0;
    // The set runs in sorted name order, and only a strictly larger area replaces the best, so on
    // equal areas the first name in that order is kept.
    for (const std::string& name : candidates) {
        std::string path = NSString::stringByAppendingPathComponent(iconRootPath_, name);
        // Bare names get the extension here, to match how their variants were built.
        if (!isIconImageFileNameExtensionPresentInName(name)) path += ".png";
        auto image = UIImage::imageWithContentsOfFile(path);
        if (!image) continue;
        const CWIconSize size = sizeForImage(image);
        // An image over CWIcon's surface limit is skipped even when it is the largest, so a
        // too-big file never hides a smaller one that fits.
        if (size.width * size.height > bestArea && CWIcon::isWithinMaxSurfaceAreaWithImage(image)) {
            bestArea = size.width * size.height;
            bestSize = size;
            bestPath = path;
        }
    }
    // Reached when no candidate loaded or none was within the limit.
    if (bestPath.empty()) return nullptr;
    return CWIcon::initWithPNGImageAtPath(bestPath, bestSize, prerendered);
}

std::optional<std::vector<std::string>> CWAppIconController::names(const Value& value, const std::string& key) const {
    // A non-array field and an array with any non-text entry are both malformed; one bad entry
    // rejects the whole list instead of being skipped.
    const Value::Array* array = value.ifArray();
    if (!array) {
        logMalformed(key);
        return std::nullopt;
    }
    std::vector<std::string> result;
    for (const Value& name : *array) {
        if (!name.isText()) {
            logMalformed(key);
            return std::nullopt;
        }
        result.push_back(name.stringValue());
    }
    return result;
}

std::shared_ptr<CWIcon> CWAppIconController::iconFromIOS7StyleCFBundleIconsInFieldWithKey(
    const std::string& key) const {
    const Value& icons = appInfoDictionary_[key];
    // An absent field is not malformed: it moves the search on without a log line.
    if (icons.isNull()) return nullptr;
    if (!icons.isDictionary() || !icons["CFBundlePrimaryIcon"].isDictionary()) {
        logMalformed(key);
        return nullptr;
    }
    const Value& primary = icons["CFBundlePrimaryIcon"];
    auto files = names(primary["CFBundleIconFiles"], key);
    if (!files) return nullptr;
    const Value& prerendered = primary["UIPrerenderedIcon"];
    // Prerendered only when the field is a boolean set to true; any other type counts as false.
    return largestIconInIconNames(*files, prerendered.isBoolean() && prerendered.boolValue());
}

std::shared_ptr<CWIcon> CWAppIconController::iconFromCFBundleIconFiles() const {
    const Value& files = appInfoDictionary_["CFBundleIconFiles"];
    if (files.isNull()) return nullptr;
    auto list = names(files, "CFBundleIconFiles");
    return list ? largestIconInIconNames(*list, false) : nullptr;
}

std::shared_ptr<CWIcon> CWAppIconController::iconFromCFBundleIconFile() const {
    const Value& file = appInfoDictionary_["CFBundleIconFile"];
    if (file.isNull()) return nullptr;
    if (!file.isText()) {
        logMalformed("CFBundleIconFile");
        return nullptr;
    }
    // The single name goes through the same variant and size search as a list.
    return largestIconInIconNames({file.stringValue()}, false);
}

std::shared_ptr<CWIcon> CWAppIconController::iconByFallingBackOnDefaultIconNamingConvention() const {
    // The conventional names already carry .png, so no variants are added and each file is loaded
    // as named.
    return largestIconInIconNames({"Icon.png", "Icon@2x.png", "Icon-72.png", "Icon-72@2x.png", "Icon-Small.png",
                                   "Icon-Small@2x.png", "Icon-Small-50.png", "Icon-Small-50@2x.png"},
                                  false);
}

std::shared_ptr<CWIcon> CWAppIconController::fetchApplicationIcon() const {
    // The iPad dictionary is tried before the generic one; each later source runs only when every
    // earlier one found nothing.
    auto icon = iconFromIOS7StyleCFBundleIconsInFieldWithKey("CFBundleIcons~ipad");
    if (!icon) icon = iconFromIOS7StyleCFBundleIconsInFieldWithKey("CFBundleIcons");
    if (!icon) icon = iconFromCFBundleIconFiles();
    if (!icon) icon = iconFromCFBundleIconFile();
    if (!icon) icon = iconByFallingBackOnDefaultIconNamingConvention();
    if (!icon) CWAlwaysLog("[Crashwatch] Unable to locate application icon");
    return icon;
}
