/*
 * Builds and runs the search popover: a left panel of keyword, exclude and submitter fields, a
 * right panel whose collection view lists site categories (or, in favourites mode, the user's
 * categories or tags behind two tabs), and a bar with clear, search and save buttons.
 * updateViewWithCardList copies the grid's card list description, fills the form from its query
 * parameters and picks the mode. startSearch and saveThisSearch write the form back into that copy
 * through buildQueryParameters. Selections live in the three stores' selected lists, kept in step
 * by changeSelection, and the collection view's marks are redrawn from them by mark. The save
 * button fades in and out as input comes and goes, in site mode only.
 */
#include "screens/QDSearchViewController.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "common/QDAuthenticationManager.h"
#include "common/QDCardList.h"
#include "common/QDCardListDescription.h"
#include "common/QDCategories.h"
#include "common/QDConfiguration.h"
#include "common/QDQueryParameter.h"
#include "common/QDQuindaraAPIClient.h"
#include "common/QDSavedPage.h"
#include "common/QDUserCategories.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/foundation/TableHash.h"
#include "platform/graphics/UIColor.h"
#include "platform/ui/NSLayoutConstraint.h"
#include "platform/ui/UIButton.h"
#include "screens/ILInsetLabel.h"
#include "screens/QDBlockTextPromptAlertView.h"
#include "screens/QDCategoriesCollectionDataSource.h"
#include "screens/QDCustomButton.h"
#include "screens/QDErrorHandler.h"
#include "screens/QDFlashingCollectionView.h"
#include "screens/QDMultiColorView.h"
#include "screens/QDPopoverCollectionViewCellVariants.h"
#include "screens/QDTabButton.h"
#include "screens/QDUserTagsCollectionDataSource.h"
#include "screens/QDVerticalFlowLayout.h"
#include "screens/UIApplication+AppDimensions.h"
#include "screens/UIFont+Quindara.h"
#include "widgets/progress/PHProgressHUD.h"

namespace {

// Height of the cells, headers, fields and button bar.
constexpr CGFloat kCellHeight = 44;
// Eight rows of 44 with 1-point gaps: 8 × 44 + 7 = 359.
constexpr CGFloat kCollectionHeight = 359;
// Buttons are 30 high with 7 above and below, filling the 44-point bar.
constexpr CGFloat kButtonHeight = 30;
// Seconds the save button takes to fade in or out.
constexpr double kFadeDuration = 0.3;
constexpr int kColumns = 4;
constexpr int kRows = 8;
// The card source value that puts the form in favourites mode, with tabs for the user's categories
// and tags.
constexpr int kFavoritesSource = 1;

std::shared_ptr<UIColor> configColor(const char* name) {
    return QDConfiguration::sharedConfiguration()->colorConfigValueForName(name);
}

std::string joined(const std::vector<std::string>& words, const char* separator) {
    std::string text;
    // The separator goes only between words: {"a", "b"} with ", " gives "a, b", and an empty list
    // gives "". Leading empty words add nothing.
    for (const auto& word : words) text += (text.empty() ? "" : separator) + word;
    return text;
}

void addUnique(std::vector<std::string>& names, const std::string& name) {
    // A linear search, used for the single name of one tap.
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
}

// Appends each name not appended before: a saved search names as many
// categories as its reply holds, so the names seen are kept by hash, not
// searched for in the list.
class UniqueAppender {
public:
    // Seeded with the list's current names, so those are not appended again.
    explicit UniqueAppender(std::vector<std::string>& names) : names_(names), seen_(names.begin(), names.end()) {}
    void add(const std::string& name) {
        // insert reports true only for a name not seen before.
        if (seen_.insert(name).second) names_.push_back(name);
    }

private:
    std::vector<std::string>& names_;
    std::unordered_set<std::string, TableHasher> seen_;
};

void remove(std::vector<std::string>& names, const std::string& name) {
    // Removes every copy of the name, not just the first.
    names.erase(std::remove(names.begin(), names.end(), name), names.end());
}

void addFormat(const std::shared_ptr<UIView>& view, const std::string& format, const NSLayoutMetrics& metrics,
               const NSLayoutViews& views) {
    view->addConstraints(NSLayoutConstraint::constraintsWithVisualFormat(format, NSLayoutFormatOptions(0), metrics, views));
}

std::shared_ptr<UIView> plainView(const std::shared_ptr<UIColor>& color) {
    auto view = std::make_shared<UIView>(CGRectZero);
    view->setTranslatesAutoresizingMaskIntoConstraints(false);
    view->setBackgroundColor(color);
    return view;
}

}  // namespace

// The default stores: the shared site and user category stores, and a new user tags store.
QDSearchViewController::QDSearchViewController()
    : QDSearchViewController(std::make_shared<QDMultiCategoryCollectionDataSource>(QDCategories::sharedInstance()),
                             std::make_shared<QDMultiCategoryCollectionDataSource>(QDUserCategories::sharedInstance()),
                             std::make_shared<QDUserTagsCollectionDataSource>()) {}

QDSearchViewController::QDSearchViewController(
    std::shared_ptr<QDMultiCategoryCollectionDataSource> categoriesDataSource,
    std::shared_ptr<QDMultiCategoryCollectionDataSource> userCategoriesDataSource,
    std::shared_ptr<QDUserTagsCollectionDataSource> userTagsDataSource)
    : categoriesDataSource_(std::move(categoriesDataSource)),
      userCategoriesDataSource_(std::move(userCategoriesDataSource)),
      userTagsDataSource_(std::move(userTagsDataSource)) {
    // Only the site store is capped at kMaxSiteCategories; the user store is not.
    categoriesDataSource_->setMaxCategories(kMaxSiteCategories);
    // Observing starts before any view exists; reloadIfShown returns until buildRightPanel has
    // made the collection view.
    observeSources();
}

QDSearchViewController::~QDSearchViewController() = default;

void QDSearchViewController::observeSources() {
    // A store's new list shows at once when it is the one on screen. The
    // tokens end the observations when this controller goes.
    auto reloadIfShown = [this](const KVOChange& change) {
        if (!collectionView_) return;
        auto shown = std::dynamic_pointer_cast<NSObject>(collectionView_->dataSource());
        // Only the store that is the collection view's current data source reloads it, found by
        // comparing the changed object with that source.
        if (shown.get() == change.object) collectionView_->reloadData();
    };
    sourceObservations_.push_back(categoriesDataSource_->addObserver("categories", NSKeyValueObservingOptionNone, reloadIfShown));
    sourceObservations_.push_back(
        userCategoriesDataSource_->addObserver("categories", NSKeyValueObservingOptionNone, reloadIfShown));
    sourceObservations_.push_back(userTagsDataSource_->addObserver("userTags", NSKeyValueObservingOptionNone, reloadIfShown));
}

// The popover spans the app's current width.
CGFloat QDSearchViewController::popoverWidth() const { return UIApplicationAppDimensions::currentSize().width; }

// Before the tabs exist, and whenever the categories tab is hidden, the form searches the site;
// favourites mode shows the tabs.
bool QDSearchViewController::isSiteMode() const { return !categoriesButton_ || categoriesButton_->isHidden(); }

// MARK: building

void QDSearchViewController::loadView() {
    const CGFloat width = popoverWidth();
    auto root = std::make_shared<UIView>(CGRectMake(0, 0, width, kHeight));
    // The popover's content size matches the root view: full width, kHeight tall.
    setContentSizeForViewInPopover(CGSizeMake(width, kHeight));

    // The two bands show through the 1-point gaps as divider lines.
    auto background = std::make_shared<QDMultiColorView>(
        CGRectZero, std::vector{configColor("colorDropdownDarkCellDivider"), configColor("colorDropdownLightCellDivider")},
        std::vector<long>{44, 0});
    background->setTranslatesAutoresizingMaskIntoConstraints(false);
    auto leftView = plainView(configColor("colorSearchBackground"));
    auto rightView = plainView(configColor("colorSearchBackground"));
    auto buttonBar = buildButtonBar();
    auto footer = plainView(configColor("colorNavFooter"));
    // Added first, the background lies under the other views.
    for (const auto& view : {std::static_pointer_cast<UIView>(background), leftView, rightView, buttonBar, footer})
        root->addSubview(view);
    buildLeftPanel(leftView);
    buildRightPanel(rightView, width);

    // The left and right widths are 35% and 65% of the width, truncated. At 1024 that is 358 and
    // 665, and the left panel's >= lets it take what the right panel and the 1-point gap leave:
    // 1024 − 1 − 665 = 358.
    const NSLayoutMetrics metrics{{"buttonHeight", kButtonHeight},
                                  {"cellHeight", kCellHeight},
                                  {"collectionHeight", kCollectionHeight},
                                  {"leftWidth", std::trunc(width * 0.35)},
                                  {"rightWidth", std::trunc(width * 0.65)}};
    const NSLayoutViews views{{"leftView", leftView},   {"rightView", rightView}, {"buttonBar", buttonBar},
                              {"footer", footer},       {"backgroundView", background}};
    // The right panel sits above the 44-point button bar, and the footer takes the rest; the
    // bottoms of the left panel and the footer are only priority-1 wishes.
    for (const char* format : {"H:|[leftView(>=leftWidth)]-1-[rightView(==rightWidth)]|", "V:|[leftView]-0@1-|",
                               "V:|[rightView]-1-[buttonBar(==cellHeight)][footer]-0@1-|", "H:|[backgroundView]|",
                               "V:|[backgroundView]|", "H:|[buttonBar]|", "H:|[footer]|"})
        addFormat(root, format, metrics, views);
    // Both panels share one height, so the left panel ends where the button bar begins.
    root->addConstraint(NSLayoutConstraint::constraintWithItem(leftView, NSLayoutAttributeHeight, NSLayoutRelationEqual,
                                                               rightView, NSLayoutAttributeHeight, 1, 0));
    setView(root);
}

void QDSearchViewController::buildLeftPanel(const std::shared_ptr<UIView>& leftView) {
    auto includeHeader = createHeader("search by keyword");
    auto excludeHeader = createHeader("exclude by keyword");
    auto submitterHeader = createHeader("search by submitter/blog");
    includeField_ = createField("search");
    excludeField_ = createField("exclude (comma separated)");
    submitterField_ = createField("submitter username (comma separated)");
    const NSLayoutViews views{{"includeHeader", includeHeader},     {"excludeHeader", excludeHeader},
                              {"submitterHeader", submitterHeader}, {"includeField", includeField_},
                              {"excludeField", excludeField_},       {"submitterField", submitterField_}};
    // Every view is added before any constraint names it.
    for (const auto& [name, view] : views) leftView->addSubview(view);
    const NSLayoutMetrics metrics{{"cellHeight", kCellHeight}};
    // Six 44-point rows with 10-point gaps take 6 × 44 + 5 × 10 = 314 points, with at least 10
    // below; the fields are inset 10 at each side.
    for (const char* format :
         {"V:|[includeHeader(==cellHeight)]-10-[includeField(==cellHeight)]-10-[excludeHeader(==cellHeight)]-10-"
          "[excludeField(==cellHeight)]-10-[submitterHeader(==cellHeight)]-10-[submitterField(==cellHeight)]-(>=10)-|",
          "H:|[includeHeader]|", "H:|[excludeHeader]|", "H:|[submitterHeader]|", "H:|-10-[includeField]-10-|",
          "H:|-10-[excludeField]-10-|", "H:|-10-[submitterField]-10-|"})
        addFormat(leftView, format, metrics, views);
}

void QDSearchViewController::buildRightPanel(const std::shared_ptr<UIView>& rightView, CGFloat width) {
    auto layout = std::make_shared<QDVerticalFlowLayout>();
    // Four columns and eight rows fill the 359-point list exactly.
    layout->setCellSize(CGSizeMake(std::trunc(width * 0.65 * 0.25 - 1.0), kCellHeight));
    layout->setCellSpacing(CGSizeMake(1, 1));
    layout->setMaxRows(kRows);
    layout->setNumCols(kColumns);
    collectionView_ = std::make_shared<QDFlashingCollectionView>(CGRectZero, layout);
    collectionView_->setTranslatesAutoresizingMaskIntoConstraints(false);
    // Each tap toggles its own row, and didSelect and didDeselect keep the stores' selected lists
    // in step.
    collectionView_->setAllowsMultipleSelection(true);
    collectionView_->setDelegate(sharedFromThis<QDSearchViewController>());
    // Site categories show until updateViewWithCardList picks the list.
    collectionView_->setDataSource(categoriesDataSource_);
    collectionView_->setBackgroundColor(configColor("colorDropdownLightCellDivider"));
    collectionView_->registerClass<QDLightPopoverCollectionViewCell>("cell");

    auto header = plainView(configColor("colorDropdownHeaderCellBackground"));
    // The header and the two tabs share one header view; updateViewWithCardList shows the header
    // in site mode and the tabs in favourites mode.
    categoriesHeader_ = createHeader("filter by category");
    categoriesHeader_->setInsets(UIEdgeInsetsMake(0, 10, 0, 10));
    categoriesButton_ = createTabButtonWithTitle("filter by category", 0);
    tagsButton_ = createTabButtonWithTitle("filter by tag", 0);
    const NSLayoutViews headerViews{
        {"categoriesHeader", categoriesHeader_}, {"categoriesButton", categoriesButton_}, {"tagsButton", tagsButton_}};
    for (const auto& [name, view] : headerViews) header->addSubview(view);
    // Tabs are 150 wide, 5 apart and 5 below the top.
    for (const char* format : {"H:|[categoriesHeader]|", "V:|[categoriesHeader]|", "V:|-5-[categoriesButton]|",
                               "V:|-5-[tagsButton]|", "H:|[categoriesButton(==150)]-5-[tagsButton(==150)]-0@1-|"})
        addFormat(header, format, {}, headerViews);

    rightView->addSubview(header);
    rightView->addSubview(collectionView_);
    const NSLayoutViews views{{"rightViewHeader", header}, {"collectionView", collectionView_}};
    const NSLayoutMetrics metrics{{"cellHeight", kCellHeight}, {"collectionHeight", kCollectionHeight}};
    // The right panel is 44 + 1 + 359 = 404 tall.
    for (const char* format : {"V:|[rightViewHeader(==cellHeight)]-1-[collectionView(==collectionHeight)]|",
                               "H:|[rightViewHeader]|", "H:|[collectionView]|"})
        addFormat(rightView, format, metrics, views);
}

std::shared_ptr<UIView> QDSearchViewController::buildButtonBar() {
    auto self = sharedFromThis<QDSearchViewController>();
    auto bar = plainView(configColor("colorSearchBackground"));

    newSearchButton_ = std::make_shared<UIButton>(CGRectZero, UIButtonTypeCustom);
    newSearchButton_->setTitle("clear form", UIControlStateNormal);
    newSearchButton_->setBackgroundColor(UIColor::clearColor());
    newSearchButton_->setContentHorizontalAlignment(UIControlContentHorizontalAlignmentLeft);
    newSearchButton_->addTarget(self, "startNewSearch:", &QDSearchViewController::startNewSearch,
                                UIControlEventTouchUpInside);

    startSearchButton_ = std::make_shared<QDCustomButton>(CGRectZero, 0);
    startSearchButton_->setTitle("search", UIControlStateNormal);
    startSearchButton_->addTarget(self, "startSearch:", &QDSearchViewController::startSearch, UIControlEventTouchUpInside);

    saveSearchButton_ = std::make_shared<QDCustomButton>(CGRectZero, 1);
    saveSearchButton_->setTitle("save this search", UIControlStateNormal);
    saveSearchButton_->addTarget(self, "saveThisSearch:", &QDSearchViewController::saveThisSearch,
                                 UIControlEventTouchUpInside);
    // Hidden until there is input in site mode; updateViewWithCardList and updateSavedSearchButton
    // decide when it shows.
    saveSearchButton_->setHidden(true);

    const NSLayoutViews views{
        {"newSearchButton", newSearchButton_}, {"startSearchButton", startSearchButton_}, {"saveSearchButton", saveSearchButton_}};
    for (const auto& [name, view] : views) {
        view->setTranslatesAutoresizingMaskIntoConstraints(false);
        bar->addSubview(view);
    }
    const NSLayoutMetrics metrics{{"buttonHeight", kButtonHeight}};
    // The priority-1 gaps between buttons yield to the centring constraint below, so the search
    // button stays centred while clear and save keep 10 from the edges.
    for (const char* format : {"H:|-10-[newSearchButton(==150)]-0@1-[startSearchButton(==300)]-0@1-[saveSearchButton(==150)]-10-|",
                               "V:|-7-[newSearchButton(==buttonHeight)]-7-|", "V:|-7-[startSearchButton(==buttonHeight)]-7-|",
                               "V:|-7-[saveSearchButton(==buttonHeight)]-7-|"})
        addFormat(bar, format, metrics, views);
    bar->addConstraint(NSLayoutConstraint::constraintWithItem(startSearchButton_, NSLayoutAttributeCenterX,
                                                              NSLayoutRelationEqual, bar, NSLayoutAttributeCenterX, 1, 0));
    return bar;
}

std::shared_ptr<ILInsetLabel> QDSearchViewController::createHeader(const std::string& text) {
    auto header = std::make_shared<ILInsetLabel>(CGRectZero);
    header->setTranslatesAutoresizingMaskIntoConstraints(false);
    header->setText(text);
    header->setBackgroundColor(configColor("colorDropdownHeaderCellBackground"));
    header->setTextColor(UIColor::whiteColor());
    header->setFont(UIFontQuindara::headerCellFont());
    header->setInsets(UIEdgeInsetsMake(0, 10, 0, 0));
    return header;
}

std::shared_ptr<UITextField> QDSearchViewController::createField(const std::string& placeholder) {
    auto field = std::make_shared<UITextField>(CGRectZero);
    field->setTranslatesAutoresizingMaskIntoConstraints(false);
    field->setClearButtonMode(UITextFieldViewModeAlways);
    field->setBorderStyle(UITextBorderStyleRoundedRect);
    field->setContentVerticalAlignment(UIControlContentVerticalAlignmentCenter);
    field->setDelegate(sharedFromThis<QDSearchViewController>());
    field->setFont(UIFontQuindara::dropdownFieldFont());
    field->setReturnKeyType(UIReturnKeySearch);
    field->setKeyboardType(UIKeyboardTypeASCIICapable);
    field->setAutocapitalizationType(UITextAutocapitalizationTypeNone);
    field->setBackgroundColor(UIColor::whiteColor());
    field->setPlaceholder(placeholder);
    // Every edit updates the save button; the cast picks the no-argument overload, which animates.
    field->addTarget(sharedFromThis<QDSearchViewController>(), "updateSavedSearchButton:",
                     static_cast<void (QDSearchViewController::*)()>(&QDSearchViewController::updateSavedSearchButton),
                     UIControlEventEditingChanged);
    return field;
}

std::shared_ptr<QDTabButton> QDSearchViewController::createTabButtonWithTitle(const std::string& title, long tag) {
    auto tab = std::make_shared<QDTabButton>(CGRectZero);
    tab->setTranslatesAutoresizingMaskIntoConstraints(false);
    tab->setTag(tag);
    tab->setTitle(title, UIControlStateNormal);
    tab->setActiveBackgroundColor(configColor("colorSearchTabBackgroundActive"));
    tab->setInactiveBackgroundColor(configColor("colorSearchTabBackgroundInactive"));
    tab->setActiveTextColor(UIColor::whiteColor());
    tab->setInactiveTextColor(UIColor::whiteColor());
    // A button without a title label keeps its default font.
    if (tab->titleLabel()) tab->titleLabel()->setFont(UIFontQuindara::headerCellFont());
    tab->addTarget(sharedFromThis<QDSearchViewController>(), "filterButtonPressed:",
                   &QDSearchViewController::filterButtonPressed, UIControlEventTouchUpInside);
    return tab;
}

// MARK: opening

void QDSearchViewController::updateViewWithCardList(const std::shared_ptr<QDCardList>& cardList, long) {
    // view() is called first so that loadView has built the fields, tabs and collection view
    // filled below.
    view();
    // Without a list or a description, the form stays as it was.
    if (!cardList || !cardList->cardListDescription()) return;
    // The form edits its own copy, and the grid's description changes only through the delegate.
    cardListDescription_ = cardList->cardListDescription()->copy();
    const auto parameters = cardListDescription_->queryParameters();

    // A nullptr sender clears the fields, marks and selections without animating the save button.
    startNewSearch(nullptr);
    categoriesDataSource_->selectedCategories().clear();
    userCategoriesDataSource_->selectedCategories().clear();
    userTagsDataSource_->selectedUserTags().clear();

    UniqueAppender categories(categoriesDataSource_->selectedCategories());
    UniqueAppender userCategories(userCategoriesDataSource_->selectedCategories());
    UniqueAppender userTags(userTagsDataSource_->selectedUserTags());
    for (const auto& parameter : parameters) {
        if (auto include = std::dynamic_pointer_cast<QDIncludeKeywordsQueryParameter>(parameter)) {
            includeField_->setText(include->text());
        } else if (auto exclude = std::dynamic_pointer_cast<QDExcludeKeywordsQueryParameter>(parameter)) {
            excludeField_->setText(joined(exclude->keywords(), ", "));
        } else if (auto submitter = std::dynamic_pointer_cast<QDSubmitterQueryParameter>(parameter)) {
            submitterField_->setText(joined(submitter->submitters(), ", "));
        } else if (auto category = std::dynamic_pointer_cast<QDCategoryQueryParameter>(parameter)) {
            // Category names go to both stores; which store counts depends on the mode chosen
            // below, and names that store lacks are then dropped.
            for (const auto& name : category->categories()) {
                categories.add(name);
                userCategories.add(name);
            }
        } else if (auto tags = std::dynamic_pointer_cast<QDUserTagQueryParameter>(parameter)) {
            for (const auto& tag : tags->userTags()) userTags.add(tag);
        }
    }

    // A favourites list shows the tabs with categories active; any other source shows the header
    // and the site categories.
    const bool favorites = cardListDescription_->cardSource() == kFavoritesSource;
    categoriesHeader_->setHidden(favorites);
    categoriesButton_->setHidden(!favorites);
    tagsButton_->setHidden(!favorites);
    categoriesButton_->setActive(true);
    tagsButton_->setActive(false);
    auto source = favorites ? userCategoriesDataSource_ : categoriesDataSource_;
    collectionView_->setDataSource(source);
    collectionView_->reloadData();
    startSearchButton_->setTitle(favorites ? "search favorites" : "search", UIControlStateNormal);

    // Categories the store does not hold (yet) are not searched for; those
    // it holds beyond the rows shown stay selected without a mark.
    const auto names = source->categories();
    const std::unordered_set<std::string_view, TableHasher> held(names.begin(), names.end());
    auto& selected = source->selectedCategories();
    // For example, selected {a, z} with a store holding {a, b} leaves {a}.
    selected.erase(std::remove_if(selected.begin(), selected.end(),
                                  [&](const std::string& name) { return !held.contains(name); }),
                   selected.end());
    // Only rows the collection view reports for its one section are marked.
    mark(selected, names, source->numberOfItemsInSection(*collectionView_, 0));

    // In favourites mode the button is never wanted; in site mode it shows when the opened list
    // had any parameter.
    saveButtonWanted_ = !favorites && !parameters.empty();
    // Set outright, with alpha back to 1, so a button faded out earlier shows fully when unhidden.
    saveSearchButton_->setAlpha(1);
    saveSearchButton_->setHidden(!saveButtonWanted_);
}

// Marks, without animation or scrolling, the row of each name in names, as long as that row falls
// among the first shown rows of list.
void QDSearchViewController::mark(const std::vector<std::string>& names, const std::vector<std::string>& list,
                                  long shown) {
    // Each name's first row, found by hash: both lists can be as long as a reply.
    std::unordered_map<std::string_view, long, TableHasher> rowOfName;
    // try_emplace keeps the first row of a name listed twice.
    for (std::size_t row = 0; row < list.size(); ++row) rowOfName.try_emplace(list[row], long(row));
    for (const auto& name : names) {
        const auto found = rowOfName.find(name);
        // For example, with list {a, b, a}, names {a, c} and shown 3, a marks row 0, while c gets
        // row 3, which is not below 3, so it marks nothing.
        const long row = found != rowOfName.end() ? found->second : long(list.size());
        if (row < shown)
            collectionView_->selectItemAtIndexPath(NSIndexPath::indexPathForItem(row, 0), false,
                                                   UICollectionViewScrollPositionNone);
    }
}

void QDSearchViewController::unmarkAll(bool animated) {
    // Clears only the collection view's marks; the stores' selected lists are left alone.
    for (const auto& path : collectionView_->indexPathsForSelectedItems()) collectionView_->deselectItemAtIndexPath(path, animated);
}

// MARK: the form's actions

std::vector<std::shared_ptr<QDQueryParameter>> QDSearchViewController::buildQueryParameters() const {
    std::vector<std::shared_ptr<QDQueryParameter>> parameters;
    // Before loadView there are no fields, so there are no parameters.
    if (!includeField_) return parameters;
    // Parameters come in a fixed order (include, exclude, submitter, categories, tags), and empty
    // fields add none.
    if (!includeField_->text().empty())
        parameters.push_back(std::make_shared<QDIncludeKeywordsQueryParameter>(includeField_->text()));
    if (!excludeField_->text().empty())
        parameters.push_back(std::make_shared<QDExcludeKeywordsQueryParameter>(excludeField_->text()));
    if (!submitterField_->text().empty())
        parameters.push_back(std::make_shared<QDSubmitterQueryParameter>(submitterField_->text()));
    // Site mode sends the site store's categories, and favourites mode sends the user store's.
    const auto& categories = isSiteMode() ? categoriesDataSource_->selectedCategories()
                                          : userCategoriesDataSource_->selectedCategories();
    if (!categories.empty()) parameters.push_back(std::make_shared<QDCategoryQueryParameter>(categories));
    // Selected tags are sent in either mode.
    if (!userTagsDataSource_->selectedUserTags().empty())
        parameters.push_back(std::make_shared<QDUserTagQueryParameter>(userTagsDataSource_->selectedUserTags()));
    return parameters;
}

void QDSearchViewController::startSearch() {
    // Does nothing until updateViewWithCardList has given the form a description.
    if (!cardListDescription_) return;
    // Sort, time period and card source stay as they were at opening.
    cardListDescription_->replaceQueryParameters(buildQueryParameters());
    // The delegate gets the form's description with the new parameters.
    if (auto delegate = delegate_.lock()) delegate->didChangeCardList(*cardListDescription_);
}

// Return in any of the three fields starts the search.
bool QDSearchViewController::textFieldShouldReturn(UITextField&) {
    startSearch();
    return true;
}

void QDSearchViewController::startNewSearch(const std::shared_ptr<NSObject>& sender) {
    if (!includeField_) return;
    for (const auto& field : {includeField_, excludeField_, submitterField_}) field->setText("");
    // Marks go first, animated, then the selections behind them.
    unmarkAll(true);
    categoriesDataSource_->selectedCategories().clear();
    userCategoriesDataSource_->selectedCategories().clear();
    userTagsDataSource_->selectedUserTags().clear();
    // Ends editing in any field, dismissing the keyboard.
    view()->endEditing(true);
    // A button tap animates the save button; the nullptr call from updateViewWithCardList does
    // not.
    updateSavedSearchButton(sender != nullptr);
}

void QDSearchViewController::filterButtonPressed(const std::shared_ptr<QDTabButton>& sender) {
    if (!sender) return;
    // Only the pressed tab is active; a sender that is neither tab leaves both inactive, and
    // showActiveTabList then shows tags.
    categoriesButton_->setActive(sender == categoriesButton_);
    tagsButton_->setActive(sender == tagsButton_);
    // Old marks are cleared before the list changes, so they do not land on the new list's rows;
    // the selections stay in the stores and are marked again.
    unmarkAll(false);
    collectionView_->setFlashIndicatorsOnLayout(true);
    showActiveTabList();
}

void QDSearchViewController::showActiveTabList() {
    // Every row of the user lists counts as shown.
    if (categoriesButton_->active()) {
        collectionView_->setDataSource(userCategoriesDataSource_);
        collectionView_->reloadData();
        const auto names = userCategoriesDataSource_->categories();
        mark(userCategoriesDataSource_->selectedCategories(), names, long(names.size()));
    } else {
        collectionView_->setDataSource(userTagsDataSource_);
        collectionView_->reloadData();
        const auto tags = userTagsDataSource_->userTags();
        mark(userTagsDataSource_->selectedUserTags(), tags, long(tags.size()));
    }
}

void QDSearchViewController::didSelectItemAtIndexPath(UICollectionView&, const NSIndexPathPtr& indexPath) {
    changeSelection(indexPath, true);
}

void QDSearchViewController::didDeselectItemAtIndexPath(UICollectionView&, const NSIndexPathPtr& indexPath) {
    changeSelection(indexPath, false);
}

// Maps the tapped row to its name in the store on screen, then adds that name to or removes it
// from the store's selected list.
void QDSearchViewController::changeSelection(const NSIndexPathPtr& indexPath, bool selected) {
    const auto source = collectionView_->dataSource();
    const long row = indexPath->item();
    // Out-of-range rows change nothing.
    auto apply = [&](const std::vector<std::string>& list, std::vector<std::string>& selection) {
        if (row < 0 || row >= long(list.size())) return;
        if (selected)
            addUnique(selection, list[std::size_t(row)]);
        else
            remove(selection, list[std::size_t(row)]);
    };
    if (source == userTagsDataSource_) {
        apply(userTagsDataSource_->userTags(), userTagsDataSource_->selectedUserTags());
    } else {
        // Only the store on screen is changed.
        for (const auto& categories : {categoriesDataSource_, userCategoriesDataSource_})
            if (source == categories) apply(categories->categories(), categories->selectedCategories());
    }
    // Animated, and returns at once in favourites mode.
    updateSavedSearchButton(true);
}

// The no-argument overload is the fields' editing-changed action and always animates.
void QDSearchViewController::updateSavedSearchButton() { updateSavedSearchButton(true); }

void QDSearchViewController::updateSavedSearchButton(bool animated) {
    // Favourites mode never touches the button.
    if (!isSiteMode() || !saveSearchButton_) return;
    // Any text, or any selection in any store, counts as input.
    const bool anyInput = !categoriesDataSource_->selectedCategories().empty() ||
                          !userCategoriesDataSource_->selectedCategories().empty() ||
                          !userTagsDataSource_->selectedUserTags().empty() || !includeField_->text().empty() ||
                          !excludeField_->text().empty() || !submitterField_->text().empty();
    // Compared with where the button is going, not where it stands: a fade
    // out under way must not hide the button once input came back.
    if (anyInput == saveButtonWanted_) return;
    saveButtonWanted_ = anyInput;
    auto button = saveSearchButton_;
    // Without animation, the button jumps straight to its new state.
    if (!animated) {
        button->setAlpha(1);
        button->setHidden(!anyInput);
        return;
    }
    // Fading in starts from alpha 0 on a hidden button; a button still visible mid fade-out is not
    // reset.
    if (anyInput && button->isHidden()) {
        button->setAlpha(0);
        button->setHidden(false);
    }
    std::weak_ptr<QDSearchViewController> weakSelf = sharedFromThis<QDSearchViewController>();
    UIView::animateWithDuration(
        kFadeDuration, [button, anyInput] { button->setAlpha(anyInput ? 1.0 : 0.0); },
        [weakSelf, button, anyInput](bool) {
            auto self = weakSelf.lock();
            // For example, clearing the input starts a fade-out, and typing within 0.3 s sets the
            // wish back to shown, so that fade's completion sees the wish changed and leaves the
            // button unhidden.
            if (self && self->saveButtonWanted_ == anyInput) button->setHidden(!anyInput);
        });
}

// MARK: saving

void QDSearchViewController::saveThisSearch() {
    // Without credentials, the delegate is asked to show the login and nothing is saved.
    if (!QDAuthenticationManager::sharedInstance()->hasCredentials()) {
        if (auto delegate = delegate_.lock()) delegate->showLogin();
        return;
    }
    if (!cardListDescription_) return;
    // The grid's list changes only once the page is saved.
    cardListDescription_->replaceQueryParameters(buildQueryParameters());
    std::shared_ptr<UITextField> nameField;
    auto prompt = QDBlockTextPromptAlertView::promptWithTitle("save this search", "please enter page name", &nameField);
    // The field can be missing, and the prompt still shows.
    if (nameField) nameField->setAutocapitalizationType(UITextAutocapitalizationTypeNone);
    prompt->setCancelButtonWithTitle("cancel", nullptr);
    std::weak_ptr<QDSearchViewController> weakSelf = sharedFromThis<QDSearchViewController>();
    std::weak_ptr<UITextField> weakField = nameField;
    // Weak captures: the button does nothing once the controller or the field has gone, or when
    // the name is empty.
    prompt->addButtonWithTitle("ok", [weakSelf, weakField] {
        auto self = weakSelf.lock();
        auto field = weakField.lock();
        if (!self || !field || field->text().empty() || !self->cardListDescription_) return;
        auto page = std::make_shared<QDSavedPage>();
        // The saved page gets its own copy carrying the typed name as its forced title; the form's
        // copy is left without that title.
        auto description = self->cardListDescription_->copy();
        description->setForcedTitle(field->text());
        page->setCardListDescription(description);
        self->createSavedPage(page);
    });
    prompt->show();
}

void QDSearchViewController::createSavedPage(const std::shared_ptr<QDSavedPage>& savedPage) {
    auto client = QDQuindaraAPIClient::sharedClient();
    // With no page, no description or no client, nothing is sent and no overlay is shown.
    if (!savedPage || !savedPage->cardListDescription() || !client) return;
    auto hud = PHProgressHUD::showHUDAddedTo(view(), true);
    hud->setRemoveFromSuperViewOnHide(true);
    // The grid shows the saved page even when a rotation has dropped this
    // popover while the site was answering.
    std::weak_ptr<QDSearchViewControllerDelegate> weakDelegate = delegate_;
    client->createSavedPage(
        *savedPage->cardListDescription(),
        [weakDelegate, hud](const QDSavedPagePtr& saved) {
            NSNotificationCenter::defaultCenter()->postNotificationName("TrackEvent", nullptr, Value("CreateSavedSearch"));
            hud->hide(true);
            auto delegate = weakDelegate.lock();
            if (delegate && saved && saved->cardListDescription()) delegate->didChangeCardList(*saved->cardListDescription());
        },
        [hud](const std::shared_ptr<NSError>& error) { QDErrorHandler::handleError(error, "", hud); });
}
