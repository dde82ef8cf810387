#pragma once
// SKStoreProductViewController: the store's page of a product, shown inside
// the application. This platform has no store of its own: the page hands the
// product's address in the store (made from the store URL template and the
// item identifier) to the application's URL opener as it appears, and then
// tells its delegate that the user is done (productViewControllerDidFinish,
// on the main queue), so the presenter dismisses it; without a delegate it
// dismisses itself.
//
// loadProductWithParameters takes the item identifier under
// SKStoreProductParameterITunesItemIdentifier (a number, or text of digits
// only: nothing else ever reaches the address); its completion runs on the
// main queue. Main thread only; made with std::make_shared; the delegate is
// held weakly.

#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/Value.h"
#include "platform/ui/UIViewController.h"

class NSError;
class SKStoreProductViewController;

inline constexpr const char* SKStoreProductParameterITunesItemIdentifier = "id";
inline constexpr const char* SKErrorDomain = "SKErrorDomain";
enum SKErrorCode : long { SKErrorUnknown = 0, SKErrorStoreProductNotAvailable = 5 };

class SKStoreProductViewControllerDelegate {
public:
    virtual ~SKStoreProductViewControllerDelegate() = default;
    virtual void productViewControllerDidFinish(SKStoreProductViewController& viewController) { (void)viewController; }
};

class SKStoreProductViewController : public UIViewController {
public:
    SKStoreProductViewController();
    ~SKStoreProductViewController() override;

    // The store's address of a product, "{id}" standing for the item
    // identifier. The default names no real store: the application sets
    // its store's address at start.
    static void setStoreURLTemplate(std::string urlTemplate);
    static std::string storeURLTemplate();

    std::shared_ptr<SKStoreProductViewControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<SKStoreProductViewControllerDelegate>& delegate) { delegate_ = delegate; }

    void loadProductWithParameters(const Value& parameters,
                                   std::function<void(bool result, std::shared_ptr<NSError> error)> completion = nullptr);
    // The product's address in the store; empty before a product loaded.
    const std::string& productURL() const { return productURL_; }

    void loadView() override;
    void viewDidAppear(bool animated) override;

private:
    std::weak_ptr<SKStoreProductViewControllerDelegate> delegate_;
    std::string productURL_;
    bool handedOver_ = false;
};
