/*
 * Implements the screens tests' helpers: pixel reads from cairo image surfaces, ink scanning,
 * colour matching, table text collection and screenshot writing, plus a Google Test global
 * environment. That environment writes a settings plist into a per-process folder, links the art
 * resources beside it and points the bundle environment variable at it before the first test, then
 * deletes the folder after the last. Screenshots go to a separate temporary folder that is kept.
 */
#include "tests/screens/ScreensTestSupport.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/foundation/NSBundle.h"
#include "platform/foundation/NSData.h"
#include "platform/graphics/CGImage.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIImage.h"
#include "platform/foundation/NSIndexPath.h"
#include "platform/ui/UICollectionView.h"
#include "platform/ui/UIView.h"
#include "screens/QDTableCell.h"

// Reads the native-endian ARGB word at y × stride + x × 4 after flushing pending drawing; cairo
// stores colour premultiplied by alpha, so each channel is divided back with rounding. Example:
// stored red 0x40 at alpha 0x80 gives (64 × 255 + 64) / 128 = 128, that is 0x80. A fully
// transparent pixel reads as 0. x and y must lie inside the surface.
uint32_t pixelRGBA(const UIImage& image, int x, int y) {
    cairo_surface_t* surface = image.CGImage()->cairoSurface();
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const uint32_t argb =
        *reinterpret_cast<const uint32_t*>(data + y * cairo_image_surface_get_stride(surface) + x * 4);
    const uint32_t alpha = argb >> 24;
    auto channel = [&](int shift) -> uint32_t {
        const uint32_t value = (argb >> shift) & 0xFF;
        return alpha == 0 ? 0 : std::min<uint32_t>(255, (value * 255 + alpha / 2) / alpha);
    };
    // Reordered to 0xRRGGBBAA.
    return channel(16) << 24 | channel(8) << 16 | channel(0) << 8 | alpha;
}

bool pixelNear(const UIImage& image, int x, int y, uint32_t rgba, int tolerance) {
    const uint32_t actual = pixelRGBA(image, x, y);
    // All four bytes, alpha included, must each be within the tolerance, which is inclusive.
    for (int shift = 0; shift < 32; shift += 8) {
        const int a = int((actual >> shift) & 0xFF), b = int((rgba >> shift) & 0xFF);
        if (std::abs(a - b) > tolerance) return false;
    }
    return true;
}

bool colorNear(const std::shared_ptr<UIColor>& color, uint32_t rgba) {
    if (!color) return false;
    const auto& c = color->CGColor()->components();
    // Only four-component colours are compared. Alpha is skipped, and each colour channel must
    // round to the same byte, being within half of 1/255.
    if (c.size() != 4) return false;
    for (int i = 0; i < 3; ++i)
        if (std::abs(c[i] - ((rgba >> (24 - 8 * i)) & 0xFF) / 255.0) > 0.5 / 255) return false;
    return true;
}

int InkRows::imbalance(CGRect rect) const {
    // Example: a rect spanning y 10 to 30 with ink on rows 14 to 25 has 4 clear rows above and 29
    // − 25 = 4 below, so 0; a positive value means the ink sits low.
    const int above = firstRow - int(CGRectGetMinY(rect));
    const int below = int(CGRectGetMaxY(rect)) - 1 - lastRow;
    return above - below;
}

InkRows inkRows(const UIImage& image, CGRect rect, const std::function<bool(uint32_t)>& isInk) {
    InkRows ink;
    // Rectangle edges are truncated to whole pixels and scanned row by row; firstRow keeps the
    // first hit and lastRow is overwritten by each later one.
    for (int y = int(CGRectGetMinY(rect)); y < int(CGRectGetMaxY(rect)); ++y)
        for (int x = int(CGRectGetMinX(rect)); x < int(CGRectGetMaxX(rect)); ++x) {
            if (!isInk(pixelRGBA(image, x, y))) continue;
            ++ink.count;
            if (ink.firstRow < 0) ink.firstRow = y;
            ink.lastRow = y;
        }
    return ink;
}

// Both predicates need a near-opaque pixel (alpha at least 0xD0); antialiased edges between the
// two thresholds count as neither kind of ink.
bool isWhiteInk(uint32_t rgba) {
    return (rgba & 0xFF) >= 0xD0 && (rgba >> 24) >= 0xD0 && ((rgba >> 16) & 0xFF) >= 0xD0 &&
           ((rgba >> 8) & 0xFF) >= 0xD0;
}

bool isDarkInk(uint32_t rgba) {
    return (rgba & 0xFF) >= 0xD0 && (rgba >> 24) < 0x60 && ((rgba >> 16) & 0xFF) < 0x60 &&
           ((rgba >> 8) & 0xFF) < 0x60;
}

std::vector<std::vector<std::string>> tableCellTexts(UICollectionView& table) {
    // Layout first, so the cells for visible items exist before they are asked for; sections
    // become rows and items columns.
    table.layoutIfNeeded();
    std::vector<std::vector<std::string>> rows;
    for (long row = 0; row < table.numberOfSections(); ++row) {
        rows.emplace_back();
        for (long column = 0; column < table.numberOfItemsInSection(row); ++column) {
            auto cell = std::dynamic_pointer_cast<QDTableCell>(
                table.cellForItemAtIndexPath(NSIndexPath::indexPathForItem(column, row)));
            // A null cell, or one that is not a QDTableCell, is reported as not shown.
            rows.back().push_back(cell ? cell->text() : "(not shown)");
        }
    }
    return rows;
}

std::shared_ptr<UIImage> screenshotOf(UIView& view, const std::string& name) {
    view.layoutIfNeeded();
    auto image = view.snapshotImage();
    // When no PNG can be made nothing is written, but the image is still returned.
    if (auto png = UIImagePNGRepresentation(image)) png->writeToFile(screenshotFolder() + "/" + name + ".png", true);
    return image;
}

std::string screenshotFolder() {
    // Computed and created once per process on the first call; later calls return the same path.
    static const std::string folder = [] {
        std::string path = (std::filesystem::temp_directory_path() / "screens-screenshots").string();
        std::filesystem::create_directories(path);
        return path;
    }();
    return folder;
}

namespace {

// The settings of the test bundle: the site name and the colours that the screens read.
constexpr const char* kTestSettings = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict>
<key>siteName</key><string>quindara</string>
<key>siteUrl</key><string>https://quindara.test</string>
<key>colorAlertBackground</key><string>#F4F1EA</string>
<key>colorModalHighlight</key><string>#F29F05</string>
<key>colorModalCellBackgroundSelected</key><string>#FFD8A8</string>
<key>twitterUsername</key><string>quindara_app</string>
<key>pinterestClientId</key><string>4321</string>
<key>colorButtonBorder</key><string>#1E5A7A</string>
<key>colorButtonPrimaryHighlight</key><string>#3FA7D6</string>
<key>colorButtonPrimaryShadow</key><string>#1D6FA5</string>
<key>colorButtonSecondaryHighlight</key><string>#9A9A9A</string>
<key>colorButtonSecondaryShadow</key><string>#6B6B6B</string>
<key>colorDropdownDarkCellDivider</key><string>#25303A</string>
<key>colorDropdownLightCellDivider</key><string>#D0D4D8</string>
<key>colorDropdownDarkCellBackground</key><string>#2F3A44</string>
<key>colorDropdownLightCellBackground</key><string>#5B6A77</string>
<key>colorDropdownHeaderCellBackground</key><string>#1B232B</string>
<key>colorNavFooter</key><string>#1B232B</string>
<key>colorPlaceholder</key><string>#C8D2DC</string>
<key>colorNavHeaderBackground</key><string>#22303C</string>
<key>colorNavHeaderBackgroundSelected</key><string>#E8590C</string>
<key>colorNavHeaderDivider</key><string>#0B1117</string>
<key>colorModalBackground</key><string>#EDEAE3</string>
<key>colorModalSite</key><string>#2B3A47</string>
<key>colorModalBottom</key><string>#3C4B58</string>
<key>colorModalHeader</key><string>#5A6670</string>
<key>colorLink</key><string>#D9480F</string>
<key>colorSwitchBackground</key><string>#2F9E44</string>
</dict></plist>
)";

class ScreensTestBundle : public ::testing::Environment {
public:
    void SetUp() override {
        const std::string folder = screensTestBundleFolder();
        std::filesystem::create_directories(folder);
        // The plist is rewritten on every run, replacing one left by an earlier process with the
        // same id.
        std::ofstream(folder + "/Quindara.plist") << kTestSettings;
#ifdef SCREENS_ART_RESOURCES
        // Only when the build defines the art folder: each file is linked under its own name, an
        // old entry of that name removed first, and failures are ignored.
        for (const auto& entry : std::filesystem::directory_iterator(SCREENS_ART_RESOURCES)) {
            const auto link = std::filesystem::path(folder) / entry.path().filename();
            std::error_code ignored;
            std::filesystem::remove(link, ignored);
            std::filesystem::create_symlink(entry.path(), link, ignored);
        }
#endif
        ::setenv("QUINDARA_BUNDLE", folder.c_str(), 1);
        NSBundle::resetMainBundleForTesting();
        // Counts and page numbers are written the en_US way on every machine.
        ::setenv("LC_ALL", "en_US.UTF-8", 1);
    }
    void TearDown() override {
        std::error_code ignored;
        // Only the bundle folder is removed, ignoring errors; the screenshot folder stays.
        std::filesystem::remove_all(screensTestBundleFolder(), ignored);
    }
};

// Registered during static initialisation; Google Test takes ownership of the environment and runs
// its SetUp before the first test.
[[maybe_unused]] ::testing::Environment* const kBundle = ::testing::AddGlobalTestEnvironment(new ScreensTestBundle);

}  // namespace

std::string screensTestBundleFolder() {
    // The process id keeps test programs that run at once from sharing a folder; within one
    // process the path is always the same.
    return (std::filesystem::temp_directory_path() / ("screens-test-bundle-" + std::to_string(::getpid()))).string();
}

// Google Test uses these when printing geometry in failure messages: a point as (x, y), a size as
// (w x h), a rect as (x, y, w, h).
void PrintTo(const CGPoint& point, std::ostream* out) { *out << "(" << point.x << ", " << point.y << ")"; }
void PrintTo(const CGSize& size, std::ostream* out) { *out << "(" << size.width << " x " << size.height << ")"; }
void PrintTo(const CGRect& rect, std::ostream* out) {
    *out << "(" << rect.origin.x << ", " << rect.origin.y << ", " << rect.size.width << ", " << rect.size.height << ")";
}
