/*
 * Gives each test a fresh sharing kit and helpers to read its store. The constructor saves the
 * QUINDARA_BUNDLE environment variable, points it at the seed resources, then resets the main
 * bundle, the standard user defaults and the shared core controller. The destructor undoes these
 * steps in reverse order. The helpers read through the shared controller: storedServices uses its
 * own context on the controller's coordinator, service looks up by code in the main context, and
 * codesOf turns favourites into their parent service codes.
 */
#include "tests/sharing/SharingStoreFixture.h"

#include <cstdlib>

#include "platform/coredata/NSFetchRequest.h"
#include "platform/coredata/NSSortDescriptor.h"
#include "platform/foundation/NSBundle.h"
#include "platform/foundation/NSUserDefaults.h"
#include "sharing/SYAllServicesViewController.h"

SharingStoreFixture::SharingStoreFixture() {
    // The earlier value is kept so the destructor can put it back; when there was none, the
    // destructor unsets the variable instead.
    if (const char* previous = std::getenv("QUINDARA_BUNDLE")) previousBundle_ = previous;
    ::setenv("QUINDARA_BUNDLE", SHARELY_SEED_RESOURCES, 1);
    // The bundle reset comes after setenv, so the next main bundle lookup happens with the seed
    // path already set.
    NSBundle::resetMainBundleForTesting();
    NSUserDefaults::resetStandardUserDefaults();
    // The controller is reset after the bundle and defaults, so the next sharedInstance is made
    // with both already fresh.
    SYCoreController::resetSharedInstanceForTesting();
}

SharingStoreFixture::~SharingStoreFixture() {
    SYCoreController::resetSharedInstanceForTesting();
    NSUserDefaults::resetStandardUserDefaults();
    // The environment is restored before the bundle reset below, so later lookups use the previous
    // bundle and not the seed one.
    if (previousBundle_) ::setenv("QUINDARA_BUNDLE", previousBundle_->c_str(), 1);
    else ::unsetenv("QUINDARA_BUNDLE");
    NSBundle::resetMainBundleForTesting();
}

std::vector<std::string> SharingStoreFixture::storedServices() const {
    // A separate context on the same coordinator sees only what has been saved to the store, not
    // unsaved changes in the controller's main context.
    auto context = std::make_shared<NSManagedObjectContext>();
    context->setPersistentStoreCoordinator(core()->persistentStoreCoordinator());
    NSFetchRequest request;
    request.setEntity(NSEntityDescription::entityForName("Service", context));
    request.setSortDescriptors({NSSortDescriptor::sortDescriptorWithKey("Name", true)});
    std::vector<std::string> out;
    // A failed fetch gives an empty optional and leaves the result empty.
    if (auto services = context->executeFetchRequest(request)) {
        for (const auto& service : *services) {
            out.push_back(service->valueForKey("Code").stringValue() + ":" + service->valueForKey("Name").stringValue());
        }
    }
    return out;
}

NSManagedObjectPtr SharingStoreFixture::service(const std::string& code) const {
    return SYAllServicesViewController::serviceObjectForCode(code, core()->managedObjectContext());
}

std::vector<std::string> SharingStoreFixture::codesOf(
    const std::optional<std::vector<NSManagedObjectPtr>>& favourites) {
    std::vector<std::string> codes;
    if (!favourites) return codes;
    // Codes are read through the ParentService relationship and keep the order of the given list.
    for (const auto& favourite : *favourites) codes.push_back(favourite->valueForKeyPath("ParentService.Code").stringValue());
    return codes;
}
