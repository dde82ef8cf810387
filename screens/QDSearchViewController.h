#pragma once
// The search popover behind the header's search button: words to include,
// words to exclude and submitter names on the left, a list of categories
// (and, over the favourites, the user's tags) to tick on the right, and
// "clear form", the search button and "save this search" below.
//
// Two modes, chosen afresh at every opening from the card source of the
// grid's list: over all cards ("site mode") the list shows the site's
// categories (at most 32) under the header "filter by category", and "save
// this search" appears while any input is present; over the favourites two
// tabs switch the list between the user's categories and the user's tags,
// the main button reads "search favorites" and "save this search" never
// shows. Each list keeps its own selection, from which the query is built.
//
// The popover never loads cards: it edits its own copy of the grid's
// description and hands it back through the delegate (the grid screen).
// Saving stores the composed search on the site as a named page and shows it.
// Every opening resets the whole form from the grid's current description.
//
// Main thread only; made with std::make_shared; the view is built on first use.

#include <memory>
#include <vector>

#include "platform/foundation/NSKeyValueObserving.h"
#include "platform/ui/UICollectionViewDelegate.h"
#include "platform/ui/UITextField.h"
#include "screens/QDPopoverViewController.h"

class ILInsetLabel;
class QDCardListDescription;
class QDFlashingCollectionView;
class QDMultiCategoryCollectionDataSource;
class QDQueryParameter;
class QDSavedPage;
class QDTabButton;
class QDUserTagsCollectionDataSource;
class UIButton;

class QDSearchViewControllerDelegate {
public:
    virtual ~QDSearchViewControllerDelegate() = default;
    virtual void didChangeCardList(const QDCardListDescription& cardListDescription) = 0;
    virtual void showLogin() = 0;
    virtual void showRegister() = 0;
};

class QDSearchViewController final : public QDPopoverViewController,
                                     public UITextFieldDelegate,
                                     public UICollectionViewDelegate {
public:
    static constexpr CGFloat kHeight = 491;
    static constexpr long kMaxSiteCategories = 32;

    // Over the application's shared category and tag stores.
    QDSearchViewController();
    QDSearchViewController(std::shared_ptr<QDMultiCategoryCollectionDataSource> categoriesDataSource,
                           std::shared_ptr<QDMultiCategoryCollectionDataSource> userCategoriesDataSource,
                           std::shared_ptr<QDUserTagsCollectionDataSource> userTagsDataSource);
    ~QDSearchViewController() override;

    std::shared_ptr<QDSearchViewControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<QDSearchViewControllerDelegate>& delegate) { delegate_ = delegate; }

    // The application's current width.
    CGFloat popoverWidth() const override;
    bool popoverIsFullWidth() const override { return true; }

    const std::shared_ptr<QDFlashingCollectionView>& collectionView() const { return collectionView_; }
    const std::shared_ptr<QDMultiCategoryCollectionDataSource>& categoriesDataSource() const { return categoriesDataSource_; }
    const std::shared_ptr<QDMultiCategoryCollectionDataSource>& userCategoriesDataSource() const {
        return userCategoriesDataSource_;
    }
    const std::shared_ptr<QDUserTagsCollectionDataSource>& userTagsDataSource() const { return userTagsDataSource_; }
    const std::shared_ptr<UITextField>& includeField() const { return includeField_; }
    const std::shared_ptr<UITextField>& excludeField() const { return excludeField_; }
    const std::shared_ptr<UITextField>& submitterField() const { return submitterField_; }
    const std::shared_ptr<UIButton>& startSearchButton() const { return startSearchButton_; }
    const std::shared_ptr<UIButton>& saveSearchButton() const { return saveSearchButton_; }
    const std::shared_ptr<UIButton>& newSearchButton() const { return newSearchButton_; }
    const std::shared_ptr<QDTabButton>& categoriesButton() const { return categoriesButton_; }
    const std::shared_ptr<QDTabButton>& tagsButton() const { return tagsButton_; }
    const std::shared_ptr<ILInsetLabel>& categoriesHeader() const { return categoriesHeader_; }
    const std::shared_ptr<QDCardListDescription>& cardListDescription() const { return cardListDescription_; }
    // Over all cards (the tabs hidden) rather than the favourites.
    bool isSiteMode() const;

    void loadView() override;
    // Resets the form from the list's description; the page is not used.
    void updateViewWithCardList(const std::shared_ptr<QDCardList>& cardList, long page) override;

    // "clear form"; animated unless the sender is nullptr.
    void startNewSearch(const std::shared_ptr<NSObject>& sender);
    // The main button (and Return in any field).
    void startSearch();
    void saveThisSearch();
    void createSavedPage(const std::shared_ptr<QDSavedPage>& savedPage);
    // Either tab.
    void filterButtonPressed(const std::shared_ptr<QDTabButton>& sender);
    // The filters the form describes, in the order include, exclude,
    // submitters, categories, user tags; only those with input.
    std::vector<std::shared_ptr<QDQueryParameter>> buildQueryParameters() const;
    // A field changed: "save this search" follows, animated.
    void updateSavedSearchButton();
    void updateSavedSearchButton(bool animated);

    bool textFieldShouldReturn(UITextField& field) override;
    void didSelectItemAtIndexPath(UICollectionView& collectionView, const NSIndexPathPtr& indexPath) override;
    void didDeselectItemAtIndexPath(UICollectionView& collectionView, const NSIndexPathPtr& indexPath) override;

private:
    std::shared_ptr<QDTabButton> createTabButtonWithTitle(const std::string& title, long tag);
    std::shared_ptr<UITextField> createField(const std::string& placeholder);
    std::shared_ptr<ILInsetLabel> createHeader(const std::string& text);
    void buildLeftPanel(const std::shared_ptr<UIView>& leftView);
    void buildRightPanel(const std::shared_ptr<UIView>& rightView, CGFloat width);
    std::shared_ptr<UIView> buildButtonBar();
    // The user's categories or tags by the active tab (favourites mode).
    void showActiveTabList();
    void unmarkAll(bool animated);
    // Marks the items of `names` that `list` holds among its first `shown` rows.
    void mark(const std::vector<std::string>& names, const std::vector<std::string>& list, long shown);
    // Adds or removes the tapped entry from the current list's selection.
    void changeSelection(const NSIndexPathPtr& indexPath, bool selected);
    void observeSources();

    std::weak_ptr<QDSearchViewControllerDelegate> delegate_;
    std::shared_ptr<QDMultiCategoryCollectionDataSource> categoriesDataSource_;
    std::shared_ptr<QDMultiCategoryCollectionDataSource> userCategoriesDataSource_;
    std::shared_ptr<QDUserTagsCollectionDataSource> userTagsDataSource_;
    std::vector<KVOToken> sourceObservations_;

    std::shared_ptr<QDFlashingCollectionView> collectionView_;
    std::shared_ptr<UITextField> includeField_;
    std::shared_ptr<UITextField> excludeField_;
    std::shared_ptr<UITextField> submitterField_;
    std::shared_ptr<UIButton> newSearchButton_;
    std::shared_ptr<UIButton> startSearchButton_;
    std::shared_ptr<UIButton> saveSearchButton_;
    std::shared_ptr<QDTabButton> categoriesButton_;
    std::shared_ptr<QDTabButton> tagsButton_;
    std::shared_ptr<ILInsetLabel> categoriesHeader_;
    std::shared_ptr<QDCardListDescription> cardListDescription_;
    // Whether "save this search" is to show once any fade under way ends.
    bool saveButtonWanted_ = false;
};
