#pragma once
// The "my submissions" form: the pictures the user submitted, in three tabs
// (pending, accepted, declined), each a table of the submission date and the
// title, plus the publication date (accepted) or the editors' feedback
// (declined). It starts on the pending tab with the table hidden, loads the
// submissions from the site each time it comes on screen and shows the
// table once they arrived; a failed load leaves the table as it was and
// shows the failure in an alert. A reply that arrives after the form left
// the screen is dropped.
//
// Made with std::make_shared; main thread only.

#include <memory>
#include <string>
#include <vector>

#include "screens/QDBaseModalViewController.h"

class QDFlashingCollectionView;
class QDSubmissionsCollectionViewLayout;
class QDSubmissionsDataSource;
class QDTabButton;

class QDSubmissionsModalViewController : public QDBaseModalViewController {
public:
    static constexpr CGFloat kWidth = 676;
    static constexpr CGFloat kHeight = 676;

    QDSubmissionsModalViewController();

    const std::shared_ptr<QDFlashingCollectionView>& collectionView() const { return collectionView_; }
    const std::shared_ptr<QDSubmissionsDataSource>& dataSource() const { return dataSource_; }
    const std::shared_ptr<QDSubmissionsCollectionViewLayout>& layout() const { return layout_; }
    // The tabs in the order accepted, declined, pending; their tags are the outcomes.
    const std::vector<std::shared_ptr<QDTabButton>>& buttons() const { return buttons_; }

    std::string analyticsScreenName() const override { return "/modal/submissions"; }
    void loadView() override;
    // Loads the submissions anew.
    void viewDidAppear(bool animated) override;
    // Takes away the progress overlay of a load whose reply the form will drop.
    void viewWillDisappear(bool animated) override;

    // Shows the pressed tab's outcome.
    void outcomeButtonPressed(const std::shared_ptr<QDTabButton>& sender);
    std::shared_ptr<QDTabButton> createTabButtonWithTitle(const std::string& title, long tag);

private:
    std::shared_ptr<QDFlashingCollectionView> collectionView_;
    std::shared_ptr<QDSubmissionsDataSource> dataSource_;
    std::shared_ptr<QDSubmissionsCollectionViewLayout> layout_;
    std::vector<std::shared_ptr<QDTabButton>> buttons_;
};
