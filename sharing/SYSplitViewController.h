#pragma once
// SYSplitViewController: the tablet's split-view share menu: the favourites
// menu as a narrow list at the side (for URL items, without its own title
// and bar buttons) beside a web page, over a toolbar along the bottom. In
// portrait the list slides out of view and the page takes the width.
//
// Main thread only; made with std::make_shared. It owns the list's
// navigation controller and the page's controller.
#include <memory>

#include "sharing/SYBaseViewController.h"

class SYFavouriteListViewController;
class SYWebViewController;
class UINavigationController;
class UIToolbar;

class SYSplitViewController : public SYBaseViewController {
public:
    static constexpr CGFloat kListWidth = 50.0;
    static constexpr CGFloat kToolbarHeight = 44.0;

    const std::shared_ptr<UINavigationController>& listViewNavController() const { return listViewNavController_; }
    const std::shared_ptr<SYWebViewController>& detailViewController() const { return detailViewController_; }
    const std::shared_ptr<SYFavouriteListViewController>& favouriteViewController() const {
        return favouriteViewController_;
    }

    void loadView() override;
    void viewDidLoad() override;
    void adjustSubViews() override;

private:
    void makeParts();

    std::shared_ptr<UINavigationController> listViewNavController_;
    std::shared_ptr<SYWebViewController> detailViewController_;
    std::shared_ptr<SYFavouriteListViewController> favouriteViewController_;
    std::shared_ptr<UIToolbar> toolbar_;
};
