/*
 * Implements a scrolling table that lays out sections of rows from a data source, keeps cell
 * subviews only for the visible rows, and recycles cells by reuse identifier. Section geometry is
 * cached in sections_ and rebuilt lazily by refreshSectionsIfNeeded whenever sectionsValid_ is
 * cleared. layoutSubviews then creates or moves cells and header bands for the visible range and
 * places the index strip. Selection is a set of index paths kept apart from the cells and copied
 * onto a cell when it is shown or when the set changes. Touches on rows drive a small state
 * machine (touchMode_, touchedRow_) for selection, delete control and confirmation, accessory and
 * reorder dragging, which touchesEnded or touchesCancelled settles.
 */
#include "platform/ui/UITableView.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/NSException.h"
#include "platform/graphics/CGContext.h"
#include "platform/graphics/CGGradient.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"
#include "platform/graphics/UIGraphics.h"
#include "platform/graphics/UIStringDrawing.h"

namespace {

// In grouped style, this is the inset on both sides of each row and the vertical gap before the
// first section and after every section.
constexpr CGFloat kGroupedMargin = 10;
// The strip is this wide, pinned to the right edge of the visible bounds.
constexpr CGFloat kIndexStripWidth = 22;

}  // namespace

// A section's title band.
class UITableView::HeaderView final : public UIView {
public:
    // The band takes no touches of its own and draws only the title over a clear background.
    HeaderView(std::string title, bool grouped) : title_(std::move(title)), grouped_(grouped) {
        setOpaque(false);
        setBackgroundColor(UIColor::clearColor());
        setUserInteractionEnabled(false);
    }
    // updateVisibleCells calls this on every layout pass, so an unchanged title must not trigger a
    // redraw.
    void setTitle(const std::string& title) {
        if (title == title_) return;
        title_ = title;
        setNeedsDisplay();
    }
    void drawRect(CGRect) override {
        auto context = UIGraphicsGetCurrentContext();
        if (!context) return;
        const CGRect b = bounds();
        // Plain style draws a translucent vertical gradient under white text; grouped style draws
        // dark text straight onto the table background.
        if (!grouped_) {
            auto gradient = CGGradient::createWithColors(
                {CGColor::createRGB(0.56, 0.60, 0.65, 0.95), CGColor::createRGB(0.70, 0.73, 0.77, 0.95)});
            // Saving and restoring the state keeps the clip from affecting the title drawing that
            // follows.
            context->saveGState();
            context->clipToRect(b);
            context->drawLinearGradient(*gradient, CGPointMake(0, 0), CGPointMake(0, b.size.height), 0);
            context->restoreGState();
            context->setGrayFillColor(1, 1);
        } else {
            context->setRGBFillColor(0.3, 0.34, 0.42, 1);
        }
        auto font = UIFont::boldSystemFontOfSize(grouped_ ? 17 : 16);
        // The height of one line centres the title vertically. For a 36-point band and a 21-point
        // line, y = round(7.5) = 8. The text is inset 12 points on each side.
        const CGFloat lineHeight = sizeWithFont("Ag", font).height;
        drawInRect(title_, CGRectMake(12, std::round((b.size.height - lineHeight) / 2), b.size.width - 24, lineHeight),
                   font, NSLineBreakByTruncatingTail);
    }

private:
    std::string title_;
    bool grouped_;
};

// The section index along the right edge; a touch on a title scrolls to its section.
class UITableView::IndexStrip final : public UIView {
public:
    explicit IndexStrip(UITableView* table) : table_(table) {
        setOpaque(false);
        setBackgroundColor(UIColor::clearColor());
    }
    // updateIndexStrip passes the titles on every layout, so this redraws each time.
    void setTitles(std::vector<std::string> titles) {
        titles_ = std::move(titles);
        setNeedsDisplay();
    }
    void drawRect(CGRect) override {
        if (titles_.empty()) return;
        auto font = UIFont::boldSystemFontOfSize(11);
        const CGFloat step = rowStep();
        for (std::size_t i = 0; i < titles_.size(); ++i) {
            if (auto context = UIGraphicsGetCurrentContext()) context->setRGBFillColor(0.35, 0.4, 0.5, 1);
            drawInRect(titles_[i], CGRectMake(0, top() + step * double(i), bounds().size.width, step), font,
                       NSLineBreakByClipping, NSTextAlignmentCenter);
        }
    }
    // A move is handled like a new touch, so sliding a finger along the strip keeps scrolling to
    // each title passed.
    void touchesBegan(const UITouchSet& touches, UIEvent*) override { jump(touches); }
    void touchesMoved(const UITouchSet& touches, UIEvent*) override { jump(touches); }
    void touchesEnded(const UITouchSet&, UIEvent*) override {}
    void touchesCancelled(const UITouchSet&, UIEvent*) override {}
    // The strip keeps a plain pointer to the table. The table's destructor clears it, so touches
    // reaching a strip that is still held elsewhere do nothing.
    void detach() { table_ = nullptr; }

private:
    CGFloat rowStep() const {
        // Each title gets up to 16 points and shrinks to fit the height minus 10. For example, 26
        // titles in 300 points get min(16, 290 / 26) ≈ 11.15 each.
        return titles_.empty() ? 0 : std::min<CGFloat>(16, (bounds().size.height - 10) / double(titles_.size()));
    }
    // This centres the column of titles. Ten 16-point titles in 400 points start at (400 - 160) /
    // 2 = 120.
    CGFloat top() const { return std::round((bounds().size.height - rowStep() * double(titles_.size())) / 2); }
    void jump(const UITouchSet& touches) {
        if (!table_ || titles_.empty() || touches.empty()) return;
        const CGFloat y = touches.front()->locationInView(this).y;
        // The touch height maps to a title slot, clamped so touches above or below the column pick
        // the first or last title. With top 120 and step 16, y = 150 gives floor(30 / 16) = 1.
        const long index = std::clamp(long(std::floor((y - top()) / rowStep())), 0L, long(titles_.size()) - 1);
        auto source = table_->dataSource();
        if (!source) return;
        // The data source maps the title to a section. Answers outside the table's sections are
        // ignored.
        const long section = source->sectionForSectionIndexTitle(*table_, titles_[std::size_t(index)], index);
        if (section < 0 || section >= table_->numberOfSections()) return;
        const CGRect rect = table_->rectForSection(section);
        // The offset is capped so the jump never scrolls past the end. With content 1000 and
        // bounds 400, a section at 800 scrolls only to 600.
        const CGFloat most = std::max<CGFloat>(0, table_->contentSize().height - table_->bounds().size.height);
        table_->setContentOffset(CGPointMake(0, std::min(rect.origin.y, most)));
    }

    UITableView* table_;
    std::vector<std::string> titles_;
};

UITableView::UITableView(CGRect frame, UITableViewStyle style) : UIScrollView(frame), style_(style) {
    setBackgroundColor(style == UITableViewStyleGrouped ? UIColor::colorWithRed(0.84, 0.86, 0.89, 1)
                                                        : UIColor::whiteColor());
    separatorColor_ = UIColor::colorWithWhite(0.88, 1);
    setAlwaysBounceVertical(true);
    // Plain style keeps the header height the member was initialised with.
    if (style == UITableViewStyleGrouped) sectionHeaderHeight_ = 36;
}

UITableView::~UITableView() {
    if (indexStrip_) indexStrip_->detach();
}

// A new data source takes effect at once: cells are recycled and geometry is rebuilt on the next
// layout.
void UITableView::setDataSource(const std::shared_ptr<UITableViewDataSource>& dataSource) {
    dataSource_ = dataSource;
    reloadData();
}

void UITableView::setDelegate(const std::shared_ptr<UITableViewDelegate>& delegate) {
    delegate_ = delegate;
    // The same object also receives the scroll view's callbacks.
    UIScrollView::setDelegate(delegate);
}

void UITableView::setRowHeight(CGFloat height) {
    // The floor of 1 keeps the row-index divisions by rowHeight_ from dividing by zero.
    rowHeight_ = std::max<CGFloat>(1, height);
    sectionsValid_ = false;
    setNeedsLayout();
}

void UITableView::setSectionHeaderHeight(CGFloat height) {
    sectionHeaderHeight_ = height;
    sectionsValid_ = false;
    setNeedsLayout();
}

void UITableView::setSeparatorColor(std::shared_ptr<UIColor> color) {
    separatorColor_ = std::move(color);
    // Only cells on screen are updated here; cells shown later pick up the colour in configure.
    for (const auto& [path, cell] : shown_) configure(*cell, NSIndexPath::indexPathWithIndexes(path));
}

void UITableView::setSeparatorStyle(UITableViewCellSeparatorStyle style) {
    separatorStyle_ = style;
    for (const auto& [path, cell] : shown_) configure(*cell, NSIndexPath::indexPathWithIndexes(path));
}

// Reuse.

std::shared_ptr<UITableViewCell> UITableView::dequeueReusableCellWithIdentifier(const std::string& identifier) {
    // Queues are last in, first out. A missing or empty queue returns nullptr, and the data source
    // must then build a new cell.
    auto it = reuseQueues_.find(identifier);
    if (it == reuseQueues_.end() || it->second.empty()) return nullptr;
    auto cell = std::move(it->second.back());
    it->second.pop_back();
    // prepareForReuse runs before the cell is handed back, so the caller always gets a reset cell.
    cell->prepareForReuse();
    return cell;
}

void UITableView::enqueue(const std::shared_ptr<UITableViewCell>& cell) {
    // The cell leaves the view tree whether or not it is queued.
    cell->removeFromSuperview();
    // Cells without an identifier cannot be asked for again: they are let go.
    if (!cell->reuseIdentifier().empty()) reuseQueues_[cell->reuseIdentifier()].push_back(cell);
}

// Counts the cells the table holds: those on screen plus those waiting in reuse queues.
std::size_t UITableView::liveCellCount() const {
    std::size_t count = shown_.size();
    for (const auto& [identifier, queue] : reuseQueues_) count += queue.size();
    return count;
}

// Sections and geometry.

void UITableView::refreshSectionsIfNeeded() {
    if (sectionsValid_) return;
    // The flag is set before the data source is asked, so a call back into the table from a data
    // source method does not start a second rebuild.
    sectionsValid_ = true;
    sections_.clear();
    auto source = dataSource();
    const bool grouped = style_ == UITableViewStyleGrouped;
    // Worked geometry for grouped style, header 36, rows 44 and a titled section of 3 rows: top
    // 10, rowsTop 46, bottom 178, and the next section starts at 188. Negative counts from the
    // data source count as zero.
    CGFloat y = grouped ? kGroupedMargin : 0;
    if (source) {
        const long count = std::max(0L, source->numberOfSectionsInTableView(*this));
        for (long s = 0; s < count; ++s) {
            Section section;
            section.title = source->titleForHeaderInSection(*this, s);
            section.rows = std::max(0L, source->numberOfRowsInSection(*this, s));
            section.top = y;
            // An untitled section has no header band, so its rows start at its top.
            section.rowsTop = y + (section.title.empty() ? 0 : sectionHeaderHeight_);
            section.bottom = section.rowsTop + double(section.rows) * rowHeight_;
            y = section.bottom + (grouped ? kGroupedMargin : 0);
            sections_.push_back(std::move(section));
        }
        indexTitles_ = source->sectionIndexTitlesForTableView(*this);
    } else {
        indexTitles_.clear();
    }
    // Content height ends at the last section, plus the trailing margin in grouped style.
    setContentSize(CGSizeMake(bounds().size.width, y));
    // Selections of rows that no longer exist are dropped.
    for (auto it = selected_.begin(); it != selected_.end();) {
        const long s = (*it)->section();
        const bool valid = s >= 0 && s < long(sections_.size()) && (*it)->row() >= 0 &&
                           (*it)->row() < sections_[std::size_t(s)].rows;
        it = valid ? std::next(it) : selected_.erase(it);
    }
}

long UITableView::numberOfSections() {
    refreshSectionsIfNeeded();
    return long(sections_.size());
}

long UITableView::numberOfRowsInSection(long section) {
    refreshSectionsIfNeeded();
    // Sections out of range report zero rows instead of raising.
    return section >= 0 && section < long(sections_.size()) ? sections_[std::size_t(section)].rows : 0;
}

CGRect UITableView::rectForRowAtIndexPath(const NSIndexPathPtr& indexPath) {
    refreshSectionsIfNeeded();
    // A null or out-of-range path yields CGRectZero; scrollToRowAtIndexPath relies on that to do
    // nothing.
    if (!indexPath || indexPath->section() < 0 || indexPath->section() >= long(sections_.size())) return CGRectZero;
    const Section& section = sections_[std::size_t(indexPath->section())];
    if (indexPath->row() < 0 || indexPath->row() >= section.rows) return CGRectZero;
    const CGFloat inset = style_ == UITableViewStyleGrouped ? kGroupedMargin : 0;
    return CGRectMake(inset, section.rowsTop + double(indexPath->row()) * rowHeight_, bounds().size.width - 2 * inset,
                      rowHeight_);
}

CGRect UITableView::rectForSection(long section) {
    refreshSectionsIfNeeded();
    if (section < 0 || section >= long(sections_.size())) return CGRectZero;
    const Section& s = sections_[std::size_t(section)];
    return CGRectMake(0, s.top, bounds().size.width, s.bottom - s.top);
}

CGRect UITableView::rectForHeaderInSection(long section) {
    refreshSectionsIfNeeded();
    if (section < 0 || section >= long(sections_.size())) return CGRectZero;
    const Section& s = sections_[std::size_t(section)];
    return CGRectMake(0, s.top, bounds().size.width, s.rowsTop - s.top);
}

// Scans the sections in order. Points in header bands, margins or past the last row give nullptr.
// For a section with rowsTop 46 and rows 44 high, y = 100 gives row floor(54 / 44) = 1.
NSIndexPathPtr UITableView::indexPathForRowAtPoint(CGPoint point) {
    refreshSectionsIfNeeded();
    for (std::size_t s = 0; s < sections_.size(); ++s) {
        const Section& section = sections_[s];
        if (point.y < section.rowsTop || point.y >= section.bottom) continue;
        return NSIndexPath::indexPathForRow(long(std::floor((point.y - section.rowsTop) / rowHeight_)), long(s));
    }
    return nullptr;
}

void UITableView::scrollToRowAtIndexPath(const NSIndexPathPtr& indexPath, UITableViewScrollPosition position, bool animated) {
    const CGRect row = rectForRowAtIndexPath(indexPath);
    if (CGRectIsEmpty(row)) return;
    const CGFloat height = bounds().size.height;
    CGFloat y = contentOffset().y;
    switch (position) {
        case UITableViewScrollPositionTop: y = row.origin.y; break;
        case UITableViewScrollPositionMiddle: y = CGRectGetMidY(row) - height / 2; break;
        case UITableViewScrollPositionBottom: y = CGRectGetMaxY(row) - height; break;
        // None scrolls only as far as needed to bring the row into view.
        case UITableViewScrollPositionNone:
            scrollRectToVisible(row, animated);
            return;
    }
    // The offset is clamped between the top inset and the last full screen. With content 1000,
    // height 400 and no insets, the range is 0 to 600, so Bottom on a row ending at 200 (y = -200)
    // lands at 0.
    const CGFloat most = std::max<CGFloat>(-contentInset().top, contentSize().height + contentInset().bottom - height);
    setContentOffset(CGPointMake(contentOffset().x, std::clamp(y, -contentInset().top, most)), animated);
}

// Reloading and updates.

void UITableView::reloadData() {
    sectionsValid_ = false;
    // The loop runs over a map moved out of shown_, and shown_ is then cleared, because a
    // moved-from map is not guaranteed to be empty. Every cell goes back to the reuse queues.
    for (const auto& [path, cell] : std::map<std::vector<long>, std::shared_ptr<UITableViewCell>>(std::move(shown_))) enqueue(cell);
    shown_.clear();
    // Touch tracking and any delete confirmation end with the reload, while the selection set is
    // kept.
    touchMode_ = TouchMode::None;
    touchedRow_.reset();
    confirmingDelete_.reset();
    setNeedsLayout();
}

// Raises when the data source's new row count disagrees with the update. For example, deleting 2
// rows from a 5-row section expects 3.
void UITableView::checkCountsAfterUpdate(long section, long expected) {
    auto source = dataSource();
    const long now = source ? source->numberOfRowsInSection(*this, section) : 0;
    if (now != expected)
        NSException::raise("NSInternalInconsistencyException",
                           "section " + std::to_string(section) + " has " + std::to_string(now) +
                               " rows after the update, but the update leaves " + std::to_string(expected));
}

void UITableView::deleteRowsAtIndexPaths(const std::vector<NSIndexPathPtr>& indexPaths, UITableViewRowAnimation) {
    refreshSectionsIfNeeded();
    std::map<long, long> removed;
    // Null paths are skipped, and each listed path counts once, even if it is repeated.
    for (const auto& path : indexPaths)
        if (path) ++removed[path->section()];
    for (const auto& [section, count] : removed)
        if (section >= 0 && section < long(sections_.size()))
            checkCountsAfterUpdate(section, sections_[std::size_t(section)].rows - count);
    // Selected rows below a deleted one move up with it.
    std::set<NSIndexPathPtr, NSIndexPathLess> moved;
    // Each selected row moves up by one for every deleted row above it in its section, and is
    // dropped if it was deleted itself. Deleting rows 2 and 5 turns a selected row 7 into row 5.
    for (const auto& path : selected_) {
        bool gone = false;
        long row = path->row();
        for (const auto& deleted : indexPaths) {
            if (!deleted || deleted->section() != path->section()) continue;
            if (deleted->row() == path->row()) gone = true;
            else if (deleted->row() < path->row()) --row;
        }
        if (!gone) moved.insert(NSIndexPath::indexPathForRow(row, path->section()));
    }
    selected_ = std::move(moved);
    // The animation argument is not used; every update ends in a full reload.
    reloadData();
}

void UITableView::insertRowsAtIndexPaths(const std::vector<NSIndexPathPtr>& indexPaths, UITableViewRowAnimation) {
    refreshSectionsIfNeeded();
    std::map<long, long> added;
    for (const auto& path : indexPaths)
        if (path) ++added[path->section()];
    for (const auto& [section, count] : added)
        if (section >= 0 && section < long(sections_.size()))
            checkCountsAfterUpdate(section, sections_[std::size_t(section)].rows + count);
    std::set<NSIndexPathPtr, NSIndexPathLess> moved;
    for (const auto& path : selected_) {
        long row = path->row();
        for (const auto& inserted : indexPaths)
            if (inserted && inserted->section() == path->section() && inserted->row() <= row) ++row;
        moved.insert(NSIndexPath::indexPathForRow(row, path->section()));
    }
    selected_ = std::move(moved);
    reloadData();
}

void UITableView::reloadRowsAtIndexPaths(const std::vector<NSIndexPathPtr>& indexPaths, UITableViewRowAnimation) {
    // Only rows on screen are affected. Their cells are recycled so the next layout asks the data
    // source for fresh ones; geometry and selection stay as they are.
    for (const auto& path : indexPaths) {
        if (!path) continue;
        auto it = shown_.find(path->indexes());
        if (it == shown_.end()) continue;
        enqueue(it->second);
        shown_.erase(it);
    }
    setNeedsLayout();
}

// Layout.

void UITableView::layoutSubviews() {
    UIScrollView::layoutSubviews();
    // Holding a shared pointer keeps the table alive while data source and delegate callbacks run
    // during layout.
    auto self = sharedFromThis<UITableView>();
    refreshSectionsIfNeeded();
    // Content width tracks the bounds when the table is resized.
    if (contentSize().width != bounds().size.width) setContentSize(CGSizeMake(bounds().size.width, contentSize().height));
    updateVisibleCells();
    updateIndexStrip();
}

void UITableView::configure(UITableViewCell& cell, const NSIndexPathPtr& indexPath) {
    // Separator style None hides separators by passing a null colour.
    cell.setSeparatorColor(separatorStyle_ == UITableViewCellSeparatorStyleNone ? nullptr : separatorColor_);
    auto source = dataSource();
    auto d = tableDelegate();
    const bool editable = editing_ && source && source->canEditRowAtIndexPath(*this, indexPath);
    // Without a table delegate, an editable row defaults to the delete style.
    const bool deletes = editable && (!d || d->editingStyleForRowAtIndexPath(*this, indexPath) == UITableViewCellEditingStyleDelete);
    if (cell.isEditing() != editing_) cell.setEditing(editing_, false);
    cell.setShowsDeleteControl(deletes);
    cell.setShowsReorderControl(editing_ && source && source->canMoveRowAtIndexPath(*this, indexPath));
    // The Delete confirmation shows only on the row recorded in confirmingDelete_.
    cell.setShowsDeleteConfirmation(deletes && NSIndexPathEqual(confirmingDelete_, indexPath));
}

void UITableView::updateVisibleCells() {
    // Setting a cell's frame or inserting a subview can lead back here, and this flag keeps such a
    // nested pass from running.
    if (updatingCells_) return;
    updatingCells_ = true;
    auto source = dataSource();
    const CGRect visible = bounds();
    const CGFloat minY = visible.origin.y;
    const CGFloat maxY = CGRectGetMaxY(visible);
    std::vector<std::vector<long>> wanted;
    std::vector<long> headerSections;
    for (std::size_t s = 0; s < sections_.size(); ++s) {
        const Section& section = sections_[s];
        if (section.bottom <= minY || section.top >= maxY) continue;
        // A section's header band is shown while its bottom edge is still below the top of the
        // visible area.
        if (section.rowsTop > section.top && section.rowsTop > minY) headerSections.push_back(long(s));
        if (section.rows == 0) continue;
        // The visible row range is clamped to the section. With minY 100, maxY 500, rowsTop 46 and
        // rows 44 high, rows 1 through 10 are wanted, or fewer if the section is shorter.
        const long first = std::clamp(long(std::floor((minY - section.rowsTop) / rowHeight_)), 0L, section.rows - 1);
        const long last = std::clamp(long(std::ceil((maxY - section.rowsTop) / rowHeight_)) - 1, 0L, section.rows - 1);
        for (long r = first; r <= last; ++r) wanted.push_back({long(s), r});
    }
    // Rows that left go back first, so the new ones can have their cells.
    for (auto it = shown_.begin(); it != shown_.end();) {
        if (std::find(wanted.begin(), wanted.end(), it->first) == wanted.end()) {
            enqueue(it->second);
            it = shown_.erase(it);
        } else {
            ++it;
        }
    }
    for (const auto& key : wanted) {
        auto path = NSIndexPath::indexPathWithIndexes(key);
        auto it = shown_.find(key);
        std::shared_ptr<UITableViewCell> cell;
        if (it != shown_.end()) {
            cell = it->second;
        } else {
            // Without a data source, the remaining rows get no cells.
            if (!source) break;
            cell = source->cellForRowAtIndexPath(*this, path);
            if (!cell)
                NSException::raise("NSInternalInconsistencyException",
                                   "the data source gave no cell for " + path->description());
            // A new or reused cell takes its selection from selected_ and starts unhighlighted.
            cell->setSelected(selected_.count(path) > 0, false);
            cell->setHighlighted(false, false);
            configure(*cell, path);
            shown_[key] = cell;
            // Index 0 puts cells beneath the header bands and the index strip, which are added on
            // top.
            if (cell->superview().get() != this) insertSubview(cell, 0);
        }
        // A row being dragged to a new place follows the finger, not the table.
        if (touchMode_ == TouchMode::Reorder && NSIndexPathEqual(touchedRow_, path)) continue;
        const CGRect frame = rectForRowAtIndexPath(path);
        // The frame is set only when it changes, so an idle layout pass moves nothing.
        if (cell->frame() != frame) cell->setFrame(frame);
    }
    // Headers, above the rows.
    for (auto it = headers_.begin(); it != headers_.end();) {
        if (std::find(headerSections.begin(), headerSections.end(), it->first) == headerSections.end()) {
            it->second->removeFromSuperview();
            it = headers_.erase(it);
        } else {
            ++it;
        }
    }
    for (long s : headerSections) {
        auto& header = headers_[s];
        // Each header band is kept per section and made on first need. The title is refreshed each
        // pass because a reload can retitle the section.
        if (!header) header = std::make_shared<HeaderView>(sections_[std::size_t(s)].title, style_ == UITableViewStyleGrouped);
        header->setTitle(sections_[std::size_t(s)].title);
        if (header->superview().get() != this) addSubview(header);
        const CGRect frame = rectForHeaderInSection(s);
        if (header->frame() != frame) header->setFrame(frame);
    }
    updatingCells_ = false;
}

void UITableView::updateIndexStrip() {
    // With no titles, the strip is taken off screen but kept for later use.
    if (indexTitles_.empty()) {
        if (indexStrip_) indexStrip_->removeFromSuperview();
        return;
    }
    if (!indexStrip_) indexStrip_ = std::make_shared<IndexStrip>(this);
    indexStrip_->setTitles(indexTitles_);
    if (indexStrip_->superview().get() != this) addSubview(indexStrip_);
    // The strip is raised on every pass so it stays above cells and headers added since. Its frame
    // follows the visible bounds, so it stays fixed on screen while the content scrolls.
    bringSubviewToFront(indexStrip_);
    const CGRect b = bounds();
    indexStrip_->setFrame(CGRectMake(CGRectGetMaxX(b) - kIndexStripWidth, b.origin.y, kIndexStripWidth, b.size.height));
}

std::vector<std::shared_ptr<UITableViewCell>> UITableView::visibleCells() const {
    std::vector<std::shared_ptr<UITableViewCell>> cells;
    // shown_ is a map keyed by {section, row}, so cells come out ordered by section, then by row.
    for (const auto& [path, cell] : shown_) cells.push_back(cell);
    return cells;
}

std::vector<NSIndexPathPtr> UITableView::indexPathsForVisibleRows() const {
    std::vector<NSIndexPathPtr> paths;
    for (const auto& [path, cell] : shown_) paths.push_back(NSIndexPath::indexPathWithIndexes(path));
    return paths;
}

std::shared_ptr<UITableViewCell> UITableView::cellForRowAtIndexPath(const NSIndexPathPtr& indexPath) const {
    if (!indexPath) return nullptr;
    auto it = shown_.find(indexPath->indexes());
    return it == shown_.end() ? nullptr : it->second;
}

NSIndexPathPtr UITableView::indexPathForCell(const UITableViewCell* cell) const {
    // A linear search over the cells on screen; a cell waiting in a reuse queue gives nullptr.
    for (const auto& [path, shown] : shown_)
        if (shown.get() == cell) return NSIndexPath::indexPathWithIndexes(path);
    return nullptr;
}

// Selection.

NSIndexPathPtr UITableView::indexPathForSelectedRow() const { return selected_.empty() ? nullptr : *selected_.begin(); }

std::vector<NSIndexPathPtr> UITableView::indexPathsForSelectedRows() const {
    // The paths come out in NSIndexPathLess order.
    return std::vector<NSIndexPathPtr>(selected_.begin(), selected_.end());
}

// Changes the selection set and any cell on screen without calling the delegate.
void UITableView::setRowSelected(const NSIndexPathPtr& indexPath, bool selected) {
    if (selected) selected_.insert(indexPath);
    else selected_.erase(indexPath);
    if (auto cell = cellForRowAtIndexPath(indexPath)) cell->setSelected(selected, false);
}

void UITableView::selectRowAtIndexPath(const NSIndexPathPtr& indexPath, bool animated, UITableViewScrollPosition position) {
    if (!indexPath) return;
    // Looping over a copied vector lets setRowSelected erase from selected_ during the loop.
    if (!allowsMultipleSelection_)
        for (const auto& path : indexPathsForSelectedRows())
            if (!NSIndexPathEqual(path, indexPath)) setRowSelected(path, false);
    setRowSelected(indexPath, true);
    // Programmatic selection never calls the delegate.
    if (position != UITableViewScrollPositionNone) scrollToRowAtIndexPath(indexPath, position, animated);
}

void UITableView::deselectRowAtIndexPath(const NSIndexPathPtr& indexPath, bool) {
    if (indexPath && selected_.count(indexPath)) setRowSelected(indexPath, false);
}

void UITableView::userSelect(const NSIndexPathPtr& indexPath) {
    auto self = sharedFromThis<UITableView>();
    auto d = tableDelegate();
    // With multiple selection, tapping a selected row deselects it. The delegate may redirect the
    // deselection by returning another path, or veto it with nullptr.
    if (allowsMultipleSelection_ && selected_.count(indexPath)) {
        auto target = d ? d->willDeselectRowAtIndexPath(*this, indexPath) : indexPath;
        if (!target) return;
        setRowSelected(target, false);
        if (d) d->didDeselectRowAtIndexPath(*this, target);
        return;
    }
    auto target = d ? d->willSelectRowAtIndexPath(*this, indexPath) : indexPath;
    if (!target) return;
    if (!allowsMultipleSelection_) {
        for (const auto& path : indexPathsForSelectedRows()) {
            if (NSIndexPathEqual(path, target)) continue;
            // A deselection the delegate vetoes leaves that row selected, even in single-selection
            // mode.
            auto leaving = d ? d->willDeselectRowAtIndexPath(*this, path) : path;
            if (!leaving) continue;
            setRowSelected(leaving, false);
            if (d) d->didDeselectRowAtIndexPath(*this, leaving);
        }
    }
    setRowSelected(target, true);
    if (d) d->didSelectRowAtIndexPath(*this, target);
}

// Editing.

void UITableView::setEditing(bool editing, bool) {
    // The animated argument is not used. Leaving or entering editing also dismisses any Delete
    // confirmation.
    if (editing == editing_) return;
    editing_ = editing;
    confirmingDelete_.reset();
    for (const auto& [path, cell] : shown_) configure(*cell, NSIndexPath::indexPathWithIndexes(path));
    setNeedsLayout();
}

// While a row is dragged, the scroll view must not pan under it.
bool UITableView::allowsPanning() const { return UIScrollView::allowsPanning() && touchMode_ != TouchMode::Reorder; }

// Touches on the rows (those no control or recognizer took).

NSIndexPathPtr UITableView::rowOfTouch(const UITouchPtr& touch) const {
    // Walks up from the touched view to the first cell below the table; a touch outside any cell
    // on screen gives nullptr.
    for (auto view = touch->view(); view && view.get() != this; view = view->superview())
        if (auto cell = std::dynamic_pointer_cast<UITableViewCell>(view)) return indexPathForCell(cell.get());
    return nullptr;
}

void UITableView::touchesBegan(const UITouchSet& touches, UIEvent*) {
    // Only one tracked interaction runs at a time; new touches are ignored until the current one
    // ends.
    if (touches.empty() || touchMode_ != TouchMode::None) return;
    auto path = rowOfTouch(touches.front());
    // A null path finds no cell, so touches outside rows stop here.
    auto cell = cellForRowAtIndexPath(path);
    if (!cell) return;
    // Any touch while a Delete button shows only puts it away, unless it is on the button.
    const auto control = cell->controlAtPoint(touches.front()->locationInView(cell.get()));
    if (confirmingDelete_ && !(control == UITableViewCell::Control::DeleteConfirmation &&
                               NSIndexPathEqual(confirmingDelete_, path))) {
        // The confirming row may have scrolled off screen, so its cell may be absent.
        auto was = cellForRowAtIndexPath(confirmingDelete_);
        confirmingDelete_.reset();
        if (was) was->setShowsDeleteConfirmation(false);
        return;
    }
    touchedRow_ = path;
    switch (control) {
        case UITableViewCell::Control::Delete: touchMode_ = TouchMode::DeleteControl; return;
        case UITableViewCell::Control::DeleteConfirmation: touchMode_ = TouchMode::DeleteConfirmation; return;
        case UITableViewCell::Control::Accessory: touchMode_ = TouchMode::Accessory; return;
        case UITableViewCell::Control::Reorder:
            touchMode_ = TouchMode::Reorder;
            // reorderGrab_ keeps the finger's offset from the cell top so the cell does not jump.
            // Raising the cell draws it over its neighbours while it moves.
            reorderGrab_ = touches.front()->locationInView(this).y - cell->frame().origin.y;
            bringSubviewToFront(cell);
            return;
        case UITableViewCell::Control::None: break;
    }
    // When selection is not allowed, the touch is dropped and the mode stays None.
    if (!allowsSelection_ || (editing_ && !allowsSelectionDuringEditing_)) {
        touchedRow_.reset();
        return;
    }
    touchMode_ = TouchMode::Row;
    cell->setHighlighted(true, false);
}

void UITableView::touchesMoved(const UITouchSet& touches, UIEvent*) {
    if (touchMode_ != TouchMode::Reorder || touches.empty()) return;
    auto cell = cellForRowAtIndexPath(touchedRow_);
    if (!cell || touchedRow_->section() >= long(sections_.size())) return;
    const Section& section = sections_[std::size_t(touchedRow_->section())];
    CGRect frame = cell->frame();
    // The dragged cell stays within its own section. With rowsTop 46, bottom 178 and rows 44 high,
    // its top ranges from 46 to 134.
    frame.origin.y = std::clamp(touches.front()->locationInView(this).y - reorderGrab_, section.rowsTop,
                                section.bottom - rowHeight_);
    cell->setFrame(frame);
}

void UITableView::endReorder(CGPoint point) {
    auto from = touchedRow_;
    refreshSectionsIfNeeded();
    // If the section has vanished or emptied since the drag began, the drag just ends with a
    // reload.
    if (!from || from->section() >= long(sections_.size()) || sections_[std::size_t(from->section())].rows == 0) {
        touchMode_ = TouchMode::None;
        touchedRow_.reset();
        reloadData();
        return;
    }
    const Section& section = sections_[std::size_t(from->section())];
    // The target row is the slot holding the middle of the dragged cell. With rowsTop 46, rows 44
    // high, the finger at 150 and grab 20, the top is 130, and (130 + 22 - 46) / 44 = 2.4 gives
    // row 2.
    const long row = std::clamp(long(std::floor((point.y - reorderGrab_ + rowHeight_ / 2 - section.rowsTop) / rowHeight_)),
                                0L, section.rows - 1);
    auto to = NSIndexPath::indexPathForRow(row, from->section());
    touchMode_ = TouchMode::None;
    touchedRow_.reset();
    if (!NSIndexPathEqual(from, to))
        if (auto source = dataSource()) source->moveRowAtIndexPath(*this, from, to);
    // The reload puts every cell back in the place the data source now reports.
    reloadData();
}

void UITableView::touchesEnded(const UITouchSet& touches, UIEvent*) {
    if (touchMode_ == TouchMode::None || touches.empty()) return;
    // Holding a shared pointer keeps the table alive through the delegate and data source calls
    // below.
    auto self = sharedFromThis<UITableView>();
    const TouchMode mode = touchMode_;
    auto path = touchedRow_;
    if (mode == TouchMode::Reorder) {
        endReorder(touches.front()->locationInView(this));
        return;
    }
    // The mode is cleared before any callback, so a callback can start fresh or reload without
    // seeing a stale drag.
    touchMode_ = TouchMode::None;
    touchedRow_.reset();
    auto cell = cellForRowAtIndexPath(path);
    if (!cell) return;
    const CGPoint inCell = touches.front()->locationInView(cell.get());
    // Lifting the finger outside the cell cancels the action it began.
    const bool inside = CGRectContainsPoint(cell->bounds(), inCell);
    switch (mode) {
        case TouchMode::Row:
            cell->setHighlighted(false, false);
            if (inside) userSelect(path);
            break;
        case TouchMode::DeleteControl:
            // The first tap on the delete control only reveals the confirmation button; the
            // deletion itself waits for a tap on that button.
            if (!inside) break;
            confirmingDelete_ = path;
            cell->setShowsDeleteConfirmation(true);
            break;
        case TouchMode::DeleteConfirmation:
            // The confirmation is put away whether or not the tap lands inside, and only a tap
            // inside commits the delete through the data source.
            confirmingDelete_.reset();
            cell->setShowsDeleteConfirmation(false);
            if (!inside) break;
            if (auto source = dataSource()) source->commitEditingStyle(*this, UITableViewCellEditingStyleDelete, path);
            break;
        case TouchMode::Accessory:
            if (inside)
                if (auto d = tableDelegate()) d->accessoryButtonTappedForRowWithIndexPath(*this, path);
            break;
        default: break;
    }
}

void UITableView::touchesCancelled(const UITouchSet&, UIEvent*) {
    const TouchMode mode = touchMode_;
    auto path = touchedRow_;
    touchMode_ = TouchMode::None;
    touchedRow_.reset();
    // Only a row tap leaves a highlight that must be cleared.
    if (mode == TouchMode::Row)
        if (auto cell = cellForRowAtIndexPath(path)) cell->setHighlighted(false, false);
    if (mode == TouchMode::Reorder) setNeedsLayout();  // the row goes back to its place
}
