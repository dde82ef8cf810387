/*
 * Builds the "my submissions" form: three tab buttons whose tags carry the outcome constants,
 * above a QDFlashingCollectionView. That view is laid out by QDSubmissionsCollectionViewLayout and
 * fed by QDSubmissionsDataSource. loadView has to run first, since the other methods use the view,
 * the layout and the data source it creates. Each appearance asks the API client for the
 * submissions and gives the reply to the data source. Pressing a tab moves the active look to it,
 * passes its tag as the outcome to both the layout and the data source, and reloads.
 */
#include "screens/QDSubmissionsModalViewController.h"

#include "common/QDConfiguration.h"
#include "common/QDQuindaraAPIClient.h"
#include "platform/graphics/UIColor.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UILabel.h"
#include "screens/QDErrorHandler.h"
#include "screens/QDFlashingCollectionView.h"
#include "screens/QDHeaderTableCell.h"
#include "screens/QDSubmissionsCollectionViewLayout.h"
#include "screens/QDSubmissionsDataSource.h"
#include "screens/QDTabButton.h"
#include "screens/QDTableCell.h"
#include "screens/UIFont+Quindara.h"
#include "widgets/progress/PHProgressHUD.h"

namespace {

using Form = QDSubmissionsModalViewController;

// A colour from the shared configuration, by name.
std::shared_ptr<UIColor> setting(const char* name) {
    return QDConfiguration::sharedConfiguration()->colorConfigValueForName(name);
}

}  // namespace

// The form has a fixed size of kWidth by kHeight.
QDSubmissionsModalViewController::QDSubmissionsModalViewController()
    : QDBaseModalViewController(CGSizeMake(kWidth, kHeight)) {}

void QDSubmissionsModalViewController::loadView() {
    auto root = makeRootView();
    makeFrameViews("my submissions");
    setView(root);
    root->addSubview(topSpacer());
    root->addSubview(closeButton());
    root->addSubview(titleLabel());

    // Each tag is the outcome constant, so outcomeButtonPressed reads the outcome straight from
    // the pressed tab.
    auto pending = createTabButtonWithTitle("pending", QDSubmissionsDataSource::kPending);
    auto accepted = createTabButtonWithTitle("accepted", QDSubmissionsDataSource::kAccepted);
    auto declined = createTabButtonWithTitle("declined", QDSubmissionsDataSource::kDeclined);
    pending->setActive(true);
    for (const auto& tab : {pending, accepted, declined}) root->addSubview(tab);
    // This order differs from the on-screen order. It only feeds the loop that sets each tab's
    // active state.
    buttons_ = {accepted, declined, pending};

    // The data source, the layout and the active tab all start on pending, so the first reload
    // shows that tab's two columns.
    dataSource_ = std::make_shared<QDSubmissionsDataSource>(std::make_shared<QDSubmissions>());
    dataSource_->setOutcome(QDSubmissionsDataSource::kPending);
    layout_ = std::make_shared<QDSubmissionsCollectionViewLayout>(QDSubmissionsDataSource::kPending);
    collectionView_ = std::make_shared<QDFlashingCollectionView>(CGRectZero, layout_);
    collectionView_->setTranslatesAutoresizingMaskIntoConstraints(false);
    // The view stays hidden until the first successful reply unhides it.
    collectionView_->setHidden(true);
    collectionView_->setBackgroundColor(setting("colorModalBackground"));
    collectionView_->setDataSource(dataSource_);
    // These identifiers are the ones the data source dequeues with. The header class is registered
    // under the layout's header kind.
    collectionView_->registerClass<QDTableCell>(QDSubmissionsDataSource::kCellIdentifier);
    collectionView_->registerClassForSupplementaryViewOfKind<QDHeaderTableCell>(QDTableCollectionViewLayout::kHeaderKind,
                                                                                QDSubmissionsDataSource::kHeaderIdentifier);
    root->addSubview(collectionView_);

    // The tabs share the width buttonSize, 5 points apart, with a trailing gap of priority 1 so
    // they sit on the left. The table spans the full width, 1 point below the pending tab.
    addConstraints({"H:|-0@1-[topSpacer(==1)][closeButton(==cellSize)]|", "H:|[titleLabel]|",
                    "H:|[pendingButton(==buttonSize)]-5-[acceptedButton(==buttonSize)]-5-[rejectedButton(==buttonSize)]-0@1-|",
                    "H:|[collectionView]|",
                    "V:|[closeButton(==cellSize)][titleLabel(==30)]-[pendingButton(==cellSize)]-1-[collectionView]-|",
                    "V:|[topSpacer(==cellSize)]-0@1-|"},
                   {{"topSpacer", topSpacer()},
                    {"closeButton", closeButton()},
                    {"titleLabel", titleLabel()},
                    {"rejectedButton", declined},
                    {"acceptedButton", accepted},
                    {"pendingButton", pending},
                    {"collectionView", collectionView_}});
    // The vertical format places only the pending tab, so the other two take its top and height
    // through these constraints.
    for (const auto& tab : {accepted, declined})
        for (NSLayoutAttribute attribute : {NSLayoutAttributeTop, NSLayoutAttributeHeight})
            root->addConstraint(
                NSLayoutConstraint::constraintWithItem(tab, attribute, NSLayoutRelationEqual, pending, attribute, 1, 0));
}

// addTarget uses sharedFromThis, so the controller must already be owned by a shared_ptr. It is
// only called from loadView, after construction. Active tabs show black text on the highlight
// colour; inactive tabs show white text on the site colour.
std::shared_ptr<QDTabButton> QDSubmissionsModalViewController::createTabButtonWithTitle(const std::string& title,
                                                                                      long tag) {
    auto tab = std::make_shared<QDTabButton>(CGRectZero);
    tab->setTranslatesAutoresizingMaskIntoConstraints(false);
    tab->setTag(tag);
    tab->setActiveBackgroundColor(setting("colorModalHighlight"));
    tab->setActiveTextColor(UIColor::blackColor());
    tab->setInactiveBackgroundColor(setting("colorModalSite"));
    tab->setInactiveTextColor(UIColor::whiteColor());
    tab->setTitle(title, UIControlStateNormal);
    tab->addTarget(sharedFromThis<Form>(), "outcomeButtonPressed:", &Form::outcomeButtonPressed,
                   UIControlEventTouchUpInside);
    return tab;
}

void QDSubmissionsModalViewController::viewDidAppear(bool animated) {
    QDBaseModalViewController::viewDidAppear(animated);
    // The progress overlay removes itself from the view when hidden.
    auto hud = PHProgressHUD::showHUDAddedTo(view(), true);
    hud->setRemoveFromSuperViewOnHide(true);
    // The ticket lets each reply tell whether the form is still there. lock gives null once it is
    // gone, and the reply is then dropped.
    const auto ticket = replyTicket();
    QDQuindaraAPIClient::sharedClient()->getSubmissionsSuccess(
        [ticket, hud](const QDSubmissionsPtr& submissions) {
            auto form = ticket.lock<Form>();
            if (!form) return;
            // The set is handed over before the reload, so the reload counts the new rows. The
            // view is unhidden in the same step so the first arrival appears.
            form->dataSource_->setSubmissions(submissions);
            form->collectionView_->setHidden(false);
            form->collectionView_->reloadData();
            hud->hide(true);
        },
        [ticket, hud](const std::shared_ptr<NSError>& error) {
            if (!ticket.lock<Form>()) return;
            // The handler gets the overlay along with the error. The data source and the table are
            // left as they were.
            QDErrorHandler::handleError(error, "could not load submissions", hud);
        });
}

void QDSubmissionsModalViewController::viewWillDisappear(bool animated) {
    QDBaseModalViewController::viewWillDisappear(animated);
    // Hides, without animation, any overlay a pending load left behind, since a reply that comes
    // later is dropped before it can hide its own.
    PHProgressHUD::hideAllHUDsForView(view(), false);
}

void QDSubmissionsModalViewController::outcomeButtonPressed(const std::shared_ptr<QDTabButton>& sender) {
    // A null sender changes nothing.
    if (!sender) return;
    // Exactly the pressed tab becomes active; the others go inactive.
    for (const auto& tab : buttons_) tab->setActive(tab == sender);
    const auto outcome = static_cast<int32_t>(sender->tag());
    // The layout and the data source get the outcome before the reload, so the column count and
    // column widths agree on the pass that follows.
    layout_->setOutcome(outcome);
    dataSource_->setOutcome(outcome);
    collectionView_->setFlashIndicatorsOnLayout(true);
    collectionView_->reloadData();
}
