/*
 * Builds a product's store address from a process-wide template and the item identifier, and hands
 * that address to the application's URL opener when the controller's view first appears. It then
 * reports to the delegate, or dismisses itself when there is none, on a later main-queue turn. An
 * address is opened only if loadProductWithParameters succeeded before that first appearance. Its
 * completion also goes through the main queue, so it never runs inside the call itself.
 */
#include "platform/system/SKStoreProductViewController.h"

#include <algorithm>
#include <cctype>

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NSError.h"
#include "platform/foundation/NSURL.h"
#include "platform/system/SystemSheetView.h"
#include "platform/ui/UIApplication.h"

namespace {

// One template is shared by every controller in the process. A function-local static is built on
// its first use, so a setter or reader never finds it unmade.
std::string& urlTemplate() {
    static std::string value = "https://store.invalid/app/id{id}";
    return value;
}

// The identifier as digits, or empty when the value is no plain item number.
std::string itemIdentifier(const Value& value) {
    // An integer counts only when it is positive: 42 gives "42", while 0 or -3 give empty. Text
    // counts only when it is non-empty and all ASCII digits: "0042" passes unchanged, but "42a" or
    // " 42" gives empty. Any other kind of value gives empty.
    if (value.isInteger()) return value.integerValue() > 0 ? std::to_string(value.integerValue()) : std::string();
    if (const std::string* text = value.ifText();
        text && !text->empty() && std::all_of(text->begin(), text->end(), [](unsigned char c) { return std::isdigit(c); }))
        return *text;
    return {};
}

}  // namespace

SKStoreProductViewController::SKStoreProductViewController() = default;
SKStoreProductViewController::~SKStoreProductViewController() = default;

void SKStoreProductViewController::setStoreURLTemplate(std::string value) { urlTemplate() = std::move(value); }

std::string SKStoreProductViewController::storeURLTemplate() { return urlTemplate(); }

void SKStoreProductViewController::loadProductWithParameters(const Value& parameters,
                                                             std::function<void(bool, std::shared_ptr<NSError>)> completion) {
    const std::string identifier = itemIdentifier(parameters[SKStoreProductParameterITunesItemIdentifier]);
    std::shared_ptr<NSError> error;
    if (identifier.empty()) {
        error = NSError::errorWithDomain(SKErrorDomain, SKErrorStoreProductNotAvailable,
                                         Value::dictionary({{NSLocalizedDescriptionKey, Value("No such product.")}}));
    } else {
        std::string url = urlTemplate();
        // Only the first "{id}" is replaced, and a template without one is used as it stands. For
        // example, "app/id{id}" with identifier 42 becomes "app/id42".
        const auto at = url.find("{id}");
        if (at != std::string::npos) url.replace(at, 4, identifier);
        // On failure productURL_ is left alone, so it keeps the address of any earlier successful
        // load.
        productURL_ = url;
    }
    if (!completion) return;
    const bool loaded = !identifier.empty();
    // The completion is posted even after a failure; error stays null on success.
    dispatch_async(dispatch_get_main_queue(), [completion = std::move(completion), loaded, error] { completion(loaded, error); });
}

void SKStoreProductViewController::loadView() {
    setView(std::make_shared<SystemSheetView>("Opening the store."));
}

void SKStoreProductViewController::viewDidAppear(bool animated) {
    UIViewController::viewDidAppear(animated);
    // handedOver_ limits the hand-over to the first appearance. Later appearances open nothing and
    // report nothing again.
    if (handedOver_) return;
    handedOver_ = true;
    if (!productURL_.empty()) UIApplication::sharedApplication()->openURL(NSURL::URLWithString(productURL_));
    // sharedFromThis needs the controller to be owned by a shared_ptr. The captured pointer keeps
    // it alive until the block has run.
    auto self = sharedFromThis<SKStoreProductViewController>();
    dispatch_async(dispatch_get_main_queue(), [self] {
        if (auto delegate = self->delegate())
            delegate->productViewControllerDidFinish(*self);
        else
            self->dismissViewControllerAnimated(true);
    });
}
