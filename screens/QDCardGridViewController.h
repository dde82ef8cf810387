#pragma once
// The main and only root screen: the horizontally paged grid of cards under
// the grid header. It owns the running application's one card list, loads
// its pages on demand, shows failures in the error overlay and answers what
// the header, the overlay, the gestures guide and the card cells ask of it.
// Main thread only.

#include <memory>
#include <string>

#include "platform/ui/UIViewController.h"

class QDCardList;

class QDCardGridViewController : public UIViewController {
public:
    explicit QDCardGridViewController(std::string nibName = "", std::shared_ptr<NSBundle> bundle = nullptr);
    ~QDCardGridViewController() override;

    // The one card list, made at initialisation and never replaced.
    const std::shared_ptr<QDCardList>& cardList() const { return cardList_; }

private:
    std::shared_ptr<QDCardList> cardList_;
};
