// Writes the sharing kit's seed bundle: a catalogue store of the kit's own
// model holding a handful of services, each with an icon drawn here (a
// coloured rounded square with the service's initial), and the e-mail icon
// the catalogue refresh gives "mailto".
//
// Usage: sharely_seed <folder>   (the SYResources.bundle folder to fill)
#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/coredata/NSPersistentStoreCoordinator.h"
#include "platform/coredata/NSManagedObjectContext.h"
#include "platform/foundation/NSData.h"
#include "sharing/SYCoreController.h"

namespace {

// Fills the folder named on the command line with the sharing kit's seed. It draws a PNG icon for
// each service with Cairo and saves the mailto icon as images/email.png. It then inserts one
// Service object per entry into a new SQLite store built from SYCoreController's managed object
// model. The store is written as SHARELY.db.building through a single context and is renamed to
// SHARELY.db only after the save succeeds; every failure before that returns 1.
struct SeedService {
    const char* code;
    const char* name;
    // Fill colour components in Cairo's 0 to 1 range.
    double red, green, blue;
};

// Edge of the square icon surface, in pixels.
constexpr int kIconSize = 57;

// Cairo's PNG stream callback: closure is the vector handed to cairo_surface_write_to_png_stream,
// and appending each chunk leaves it holding the whole PNG. It never reports an error.
cairo_status_t appendToVector(void* closure, const unsigned char* data, unsigned int length) {
    auto* bytes = static_cast<std::vector<uint8_t>*>(closure);
    bytes->insert(bytes->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

// A rounded square in the service's colour with its initial in white.
NSData drawIcon(const SeedService& service) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kIconSize, kIconSize);
    cairo_t* cr = cairo_create(surface);
    // With inset 1 the square is 57 - 2 = 55 pixels, leaving a one-pixel transparent margin, and
    // the corner arc centres fall at 1 + 10 = 11 and 1 + 55 - 10 = 46.
    const double radius = 10, inset = 1, size = kIconSize - 2 * inset;
    cairo_new_sub_path(cr);
    // Four quarter arcs run clockwise from the top-right corner, and Cairo joins each to the
    // previous one with a straight edge.
    cairo_arc(cr, inset + size - radius, inset + radius, radius, -M_PI / 2, 0);
    cairo_arc(cr, inset + size - radius, inset + size - radius, radius, 0, M_PI / 2);
    cairo_arc(cr, inset + radius, inset + size - radius, radius, M_PI / 2, M_PI);
    cairo_arc(cr, inset + radius, inset + radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
    cairo_set_source_rgb(cr, service.red, service.green, service.blue);
    cairo_fill(cr);

    // A one-character string from the name's first byte, e.g. "T" for Twitter.
    const std::string initial(1, service.name[0]);
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, 34);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, initial.c_str(), &extents);
    // The bearings are the offsets from the text origin to the ink box's top-left, so subtracting
    // them centres the glyph's ink rather than its origin.
    cairo_move_to(cr, (kIconSize - extents.width) / 2 - extents.x_bearing,
                  (kIconSize - extents.height) / 2 - extents.y_bearing);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_show_text(cr, initial.c_str());

    std::vector<uint8_t> png;
    // The PNG is encoded before the surface is destroyed, because the surface owns the pixels.
    cairo_surface_write_to_png_stream(surface, appendToVector, &png);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return NSData(std::move(png));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <SYResources.bundle folder>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    // Also creates the folder itself if it is missing.
    std::filesystem::create_directories(folder / "images");

    const std::vector<SeedService> services{
        {"mailto", "Email", 0.30, 0.45, 0.60},
        {"facebook", "Facebook", 0.23, 0.35, 0.60},
        {"twitter", "Twitter", 0.25, 0.65, 0.90},
        {"tumblr", "Tumblr", 0.20, 0.27, 0.36},
        {"stumbleupon", "StumbleUpon", 0.90, 0.30, 0.20},
    };

    // The front entry is mailto, so its icon is drawn once and reused for the mailto Service
    // object.
    const NSData emailIcon = drawIcon(services.front());
    if (!emailIcon.writeToFile((folder / "images" / "email.png").string(), true)) {
        std::fprintf(stderr, "cannot write the e-mail icon into %s\n", folder.c_str());
        return 1;
    }

    // Build the store afresh in a side file and move it into place, so an
    // interrupted run never leaves half a seed behind.
    const std::filesystem::path store = folder / "SHARELY.db";
    const std::filesystem::path building = folder / "SHARELY.db.building";
    // Clears a side file left by an interrupted run; a missing file is not an error.
    std::filesystem::remove(building);
    auto coordinator =
        std::make_shared<NSPersistentStoreCoordinator>(SYCoreController::sharedInstance()->managedObjectModel());
    std::shared_ptr<NSError> error;
    if (!coordinator->addPersistentStoreWithType(NSSQLiteStoreType, "", building.string(), Value(), &error)) {
        std::fprintf(stderr, "cannot create %s: %s\n", building.c_str(),
                     error ? error->localizedDescription().c_str() : "unknown error");
        return 1;
    }
    auto context = std::make_shared<NSManagedObjectContext>();
    context->setPersistentStoreCoordinator(coordinator);
    for (const auto& seed : services) {
        auto service = NSEntityDescription::insertNewObjectForEntityForName("Service", context);
        service->setValue(seed.name, "Name");
        service->setValue(seed.code, "Code");
        // Only facebook and twitter are marked as supporting image sharing.
        service->setValue(std::string(seed.code) == "mailto" ? emailIcon : drawIcon(seed), "Image");
        service->setValue(false, "DirtyBit");
        service->setValue(false, "IsBlackListed");
        service->setValue(std::string(seed.code) == "facebook" || std::string(seed.code) == "twitter",
                          "SupportsImageSharing");
    }
    if (!context->save(&error)) {
        std::fprintf(stderr, "cannot save the seed: %s\n", error ? error->localizedDescription().c_str() : "unknown");
        return 1;
    }
    // The context and coordinator are released before the side file is moved.
    context.reset();
    coordinator.reset();
    // Replaces any existing SHARELY.db.
    std::filesystem::rename(building, store);
    return 0;
}
