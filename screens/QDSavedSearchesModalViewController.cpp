/*
 * Runs the saved pages form: it builds the frame views and a hidden table, and on each appearance
 * fetches the pages and homepage into the data source, then shows the table. A tap is dispatched
 * by its column to open the page, toggle the homepage, prompt for a new name or confirm a
 * deletion. Loading, the homepage change, the rename and the deletion each show a progress
 * overlay, capture a reply ticket and change the data source only in the success reply. A reply
 * whose ticket no longer yields the form is dropped, and viewWillDisappear removes any overlay
 * still shown.
 */
#include "screens/QDSavedSearchesModalViewController.h"

#include <algorithm>

#include "common/QDConfiguration.h"
#include "common/QDQuindaraAPIClient.h"
#include "common/QDSavedPage.h"
#include "platform/ui/UICollectionView.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UILabel.h"
#include "screens/QDAlertView.h"
#include "screens/QDBlockTextPromptAlertView.h"
#include "screens/QDErrorHandler.h"
#include "screens/QDSavedSearchesCollectionViewLayout.h"
#include "screens/QDTableCell.h"
#include "widgets/progress/PHProgressHUD.h"

namespace {

using Form = QDSavedSearchesModalViewController;

// The overlay removes itself from its superview once hidden, so hidden overlays do not stay in the
// view tree.
std::shared_ptr<PHProgressHUD> showOverlay(const std::shared_ptr<UIView>& view) {
    auto hud = PHProgressHUD::showHUDAddedTo(view, true);
    hud->setRemoveFromSuperViewOnHide(true);
    return hud;
}

// The error alert of a failed call, for a form still on screen only.
QDQuindaraAPIClient::Failure failureFor(QDBaseModalViewController::ReplyTicket ticket, std::string title,
                                        std::shared_ptr<PHProgressHUD> hud) {
    // The ticket is checked when the reply arrives: if it no longer yields the form, the error is
    // dropped without an alert.
    return [ticket, title = std::move(title), hud](const std::shared_ptr<NSError>& error) {
        if (!ticket.lock<Form>()) return;
        QDErrorHandler::handleError(error, title, hud);
    };
}

}  // namespace

QDSavedSearchesModalViewController::QDSavedSearchesModalViewController()
    : QDBaseModalViewController(CGSizeMake(kWidth, kHeight)) {}

void QDSavedSearchesModalViewController::loadView() {
    auto root = makeRootView();
    makeFrameViews("my saved pages");
    setView(root);
    root->addSubview(topSpacer());
    root->addSubview(closeButton());
    root->addSubview(titleLabel());

    // The data source holds the page list and homepage that the replies below update, and the
    // table reads its rows from it.
    dataSource_ = std::make_shared<QDSavedPagesDataSource>();
    collectionView_ =
        std::make_shared<UICollectionView>(CGRectZero, std::make_shared<QDSavedSearchesCollectionViewLayout>());
    // Hidden until the first load succeeds, so nothing shows under the overlay before the pages
    // arrive.
    collectionView_->setHidden(true);
    // The form is the table's delegate, so taps reach didSelectItemAtIndexPath.
    collectionView_->setDelegate(sharedFromThis<QDSavedSearchesModalViewController>());
    collectionView_->setTranslatesAutoresizingMaskIntoConstraints(false);
    collectionView_->setBackgroundColor(QDConfiguration::sharedConfiguration()->colorConfigValueForName("colorModalBackground"));
    collectionView_->setDataSource(dataSource_);
    // Cells are registered under the identifier kept by the data source.
    collectionView_->registerClass<QDTableCell>(QDSavedPagesDataSource::kCellIdentifier);
    root->addSubview(collectionView_);

    // The close button is a cellSize square at the top right, the title is 30 points tall below
    // it, and the table takes the rest after a 1-point gap; the priority-1 gaps give way to every
    // other constraint.
    addConstraints({"H:|-0@1-[topSpacer(==1)][closeButton(==cellSize)]|", "H:|[titleLabel]|", "H:|[collectionView]|",
                    "V:|[closeButton(==cellSize)][titleLabel(==30)]-1-[collectionView]-|",
                    "V:|[topSpacer(==cellSize)]-0@1-|"},
                   {{"topSpacer", topSpacer()},
                    {"closeButton", closeButton()},
                    {"titleLabel", titleLabel()},
                    {"collectionView", collectionView_}});
}

void QDSavedSearchesModalViewController::viewDidAppear(bool animated) {
    QDBaseModalViewController::viewDidAppear(animated);
    // Runs on every appearance, so the list is fetched anew each time the form is shown.
    auto hud = showOverlay(view());
    const auto ticket = replyTicket();
    QDQuindaraAPIClient::sharedClient()->savedPagesSuccess(
        [ticket, hud](const std::vector<QDSavedPagePtr>& pages, const QDSavedPagePtr& homepage) {
            // A reply for a form that has gone changes nothing.
            auto form = ticket.lock<Form>();
            if (!form) return;
            // The pages are set, then the homepage, then the table is shown and reloaded from
            // both.
            form->dataSource_->setSavedPages(pages);
            form->dataSource_->setHomepage(homepage);
            form->collectionView_->setHidden(false);
            form->reloadTable();
            hud->hide(true);
        },
        failureFor(ticket, "could not load saved pages", hud));
}

void QDSavedSearchesModalViewController::viewWillDisappear(bool animated) {
    QDBaseModalViewController::viewWillDisappear(animated);
    // No animation: the view is leaving, and every overlay on it goes at once, including those of
    // overlapping calls.
    PHProgressHUD::hideAllHUDsForView(view(), false);
}

void QDSavedSearchesModalViewController::reloadTable() {
    // Does nothing before loadView has made the table.
    if (collectionView_) collectionView_->reloadData();
}

void QDSavedSearchesModalViewController::didSelectItemAtIndexPath(UICollectionView&, const NSIndexPathPtr& indexPath) {
    // Each saved page is a section and each column an item, so the section picks the page and the
    // item picks the action.
    auto page = dataSource_->pageAtRow(indexPath->section());
    if (!page) return;
    switch (indexPath->item()) {
        case QDSavedPagesDataSource::kNameColumn:
            // The form closes even when no delegate is set or it has gone.
            if (auto delegate = delegate_.lock()) delegate->didLoadSavedPage(page);
            dismissViewControllerAnimated(true);
            break;
        case QDSavedPagesDataSource::kHomepageColumn:
            // Tapping the current homepage sends nullptr, which clears it; any other page becomes
            // the homepage.
            makeHomepage(dataSource_->isHomepage(*page) ? nullptr : page);
            break;
        case QDSavedPagesDataSource::kEditColumn: promptForName(page); break;
        case QDSavedPagesDataSource::kDeleteColumn: confirmDeletion(page); break;
        default: break;
    }
}

void QDSavedSearchesModalViewController::promptForName(const QDSavedPagePtr& page) {
    std::shared_ptr<UITextField> field;
    // promptWithTitle hands back the prompt's text field through its last argument.
    auto prompt = QDBlockTextPromptAlertView::promptWithTitle("edit saved page", "please enter new name", &field);
    const auto description = page->cardListDescription();
    // Prefilled with the page's forced title, or left empty when there is no description or no
    // title.
    field->setText(description ? description->forcedTitle().value_or("") : "");
    field->setAutocapitalizationType(UITextAutocapitalizationTypeNone);
    prompt->setCancelButtonWithTitle("cancel", nullptr);
    // Weak references let the prompt outlive the form or its field, in which case the button does
    // nothing; the page is held strongly so it is still there to rename.
    std::weak_ptr<Form> weak = sharedFromThis<Form>();
    std::weak_ptr<UITextField> weakField = field;
    prompt->addButtonWithTitle("ok", [weak, weakField, page] {
        auto form = weak.lock();
        auto field = weakField.lock();
        if (form && field) form->setTitle(field->text(), page);
    });
    prompt->show();
}

void QDSavedSearchesModalViewController::confirmDeletion(const QDSavedPagePtr& page) {
    auto alert = QDAlertView::alertWithTitle("are you sure?", "the saved page will be deleted");
    alert->setCancelButtonWithTitle("cancel", nullptr);
    std::weak_ptr<Form> weak = sharedFromThis<Form>();
    // Deletion happens only on ok; cancel does nothing.
    alert->addButtonWithTitle("ok", [weak, page] {
        if (auto form = weak.lock()) form->deleteSavedPage(page);
    });
    alert->show();
}

void QDSavedSearchesModalViewController::makeHomepage(const QDSavedPagePtr& page) {
    auto hud = showOverlay(view());
    const auto ticket = replyTicket();
    // The table changes only in the success reply, so a failure leaves the old homepage marked.
    QDQuindaraAPIClient::sharedClient()->makeHomepage(
        page,
        [ticket, hud, page] {
            auto form = ticket.lock<Form>();
            if (!form) return;
            // A nullptr page leaves the form with no homepage.
            form->dataSource_->setHomepage(page);
            form->reloadTable();
            hud->hide(true);
        },
        failureFor(ticket, "could not update homepage", hud));
}

void QDSavedSearchesModalViewController::setTitle(const std::string& name, const QDSavedPagePtr& page) {
    if (name.empty() || !page) return;
    auto hud = showOverlay(view());
    const auto ticket = replyTicket();
    QDQuindaraAPIClient::sharedClient()->updateTitle(
        name, *page,
        [ticket, hud, page, name] {
            auto form = ticket.lock<Form>();
            if (!form) return;
            // The new name goes into the captured page's description only after the server
            // accepted it; a page without a description is reloaded unchanged.
            if (auto description = page->cardListDescription()) description->setForcedTitle(name);
            form->reloadTable();
            hud->hide(true);
        },
        failureFor(ticket, "could not update saved page", hud));
}

void QDSavedSearchesModalViewController::deleteSavedPage(const QDSavedPagePtr& page) {
    // A null page sends nothing.
    if (!page) return;
    auto hud = showOverlay(view());
    const auto ticket = replyTicket();
    QDQuindaraAPIClient::sharedClient()->deleteSavedPage(
        *page,
        [ticket, hud, page] {
            auto form = ticket.lock<Form>();
            if (!form) return;
            auto& pages = form->dataSource_->savedPages();
            // Removes every entry that is the same page object, compared by pointer, from the list
            // the data source hands back by reference.
            pages.erase(std::remove(pages.begin(), pages.end(), page), pages.end());
            form->reloadTable();
            hud->hide(true);
        },
        failureFor(ticket, "could not delete saved page", hud));
}
