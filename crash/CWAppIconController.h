#pragma once
// CWAppIconController: finds the application's icon in its bundle, by the
// rules of the bundle's information file (the newer icon dictionaries, then
// the icon file list, then the single icon file, then the conventional
// names), choosing the largest image of at most 152 x 152 pixels. The result
// is kept once found. Used from one queue at a time.

#include <memory>
#include <optional>
#include <set>
#include <string>

#include "crash/CWIcon.h"
#include "platform/foundation/Value.h"

class NSBundle;

class CWAppIconController final {
public:
    // The main bundle's information file and folder.
    CWAppIconController();
    CWAppIconController(Value appInfoDictionary, std::string iconRootPath);

    // The chosen icon; looked for again on every call while none was found.
    std::shared_ptr<CWIcon> applicationIcon();

    static CWIconSize sizeForImage(const std::shared_ptr<UIImage>& image);
    static bool isIconImageFileNameExtensionPresentInName(const std::string& name);
    static void addIconNameWithModifier(const std::string& modifier, const std::string& name,
                                        std::set<std::string>& names);
    static std::set<std::string> iconNameSetWithAlternateNamesAddedToIconNameSet(const std::set<std::string>& names);

    std::shared_ptr<CWIcon> largestIconInIconNames(const std::vector<std::string>& names, bool prerendered) const;
    std::shared_ptr<CWIcon> iconFromIOS7StyleCFBundleIconsInFieldWithKey(const std::string& key) const;
    std::shared_ptr<CWIcon> iconFromCFBundleIconFiles() const;
    std::shared_ptr<CWIcon> iconFromCFBundleIconFile() const;
    std::shared_ptr<CWIcon> iconByFallingBackOnDefaultIconNamingConvention() const;
    std::shared_ptr<CWIcon> fetchApplicationIcon() const;

private:
    std::optional<std::vector<std::string>> names(const Value& value, const std::string& key) const;

    std::shared_ptr<CWIcon> cachedAppIcon_;
    Value appInfoDictionary_;
    std::string iconRootPath_;
};
