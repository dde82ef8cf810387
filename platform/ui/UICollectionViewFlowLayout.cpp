/*
 * Lays out a flow grid. prepareLayout computes, for each section, how many items fit in a line,
 * the step between them and where the section's lines begin, and stores this as Section records
 * together with the content size. frameOf turns an item number into a frame from those records,
 * and both attribute queries use it. The queries therefore depend on prepareLayout having run;
 * with no sections they return nothing. Each setter calls invalidateLayout so that the collection
 * view prepares the layout again.
 */
#include "platform/ui/UICollectionViewFlowLayout.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/UICollectionView.h"

void UICollectionViewFlowLayout::setItemSize(CGSize size) {
    itemSize_ = size;
    invalidateLayout();
}

void UICollectionViewFlowLayout::setMinimumLineSpacing(CGFloat spacing) {
    lineSpacing_ = spacing;
    invalidateLayout();
}

void UICollectionViewFlowLayout::setMinimumInteritemSpacing(CGFloat spacing) {
    interitemSpacing_ = spacing;
    invalidateLayout();
}

void UICollectionViewFlowLayout::setSectionInset(UIEdgeInsets insets) {
    sectionInset_ = insets;
    invalidateLayout();
}

void UICollectionViewFlowLayout::setScrollDirection(UICollectionViewScrollDirection direction) {
    scrollDirection_ = direction;
    invalidateLayout();
}

void UICollectionViewFlowLayout::prepareLayout() {
    sections_.clear();
    contentSize_ = CGSizeZero;
    auto view = collectionView();
    if (!view) return;
    const bool vertical = scrollDirection_ == UICollectionViewScrollDirectionVertical;
    const CGSize bounds = view->bounds().size;
    // Across the scroll axis: the room for a line, and an item's extent in it.
    const CGFloat crossBefore = vertical ? sectionInset_.left : sectionInset_.top;
    const CGFloat crossAfter = vertical ? sectionInset_.right : sectionInset_.bottom;
    const CGFloat room = (vertical ? bounds.width : bounds.height) - crossBefore - crossAfter;
    const CGFloat crossItem = vertical ? itemSize_.width : itemSize_.height;
    const CGFloat alongItem = vertical ? itemSize_.height : itemSize_.width;
    const CGFloat alongBefore = vertical ? sectionInset_.top : sectionInset_.left;
    const CGFloat alongAfter = vertical ? sectionInset_.bottom : sectionInset_.right;

    long perLine = 1;
    // Example: a width of 320 with insets of 10 and 10 gives a room of 300. With items 50 wide and
    // a spacing of 10, floor((300 + 10) / 60) gives 5 items per line. When item plus spacing is
    // not positive, perLine stays 1.
    if (crossItem + interitemSpacing_ > 0)
        perLine = std::max(1L, long(std::floor((room + interitemSpacing_) / (crossItem + interitemSpacing_))));
    // The leftover room is shared between the gaps. In the example above, step = 50 + (300 - 250)
    // / 4 = 62.5, so items start at 10, 72.5, 135, 197.5 and 260, and the last one ends at 310,
    // the inset edge. With a single item per line, the step is just the item's extent.
    const CGFloat step = perLine > 1 ? crossItem + (room - double(perLine) * crossItem) / double(perLine - 1) : crossItem;

    CGFloat along = 0;
    const long count = view->numberOfSections();
    for (long s = 0; s < count; ++s) {
        Section section;
        section.items = view->numberOfItemsInSection(s);
        section.perLine = perLine;
        section.step = step;
        section.lineLength = alongItem;
        section.crossStart = crossBefore;
        section.lineStart = along + alongBefore;
        // This is a rounded-up division. For example, 12 items at 5 per line give 3 lines, which
        // span 3 * 50 + 2 * 10 = 170 along the scroll axis.
        section.lines = (section.items + perLine - 1) / perLine;
        const CGFloat linesExtent =
            section.lines > 0 ? double(section.lines) * alongItem + double(section.lines - 1) * lineSpacing_ : 0;
        along = section.lineStart + linesExtent + alongAfter;
        sections_.push_back(section);
    }
    // Across the axis the content is as wide as the view: lines never overflow it.
    contentSize_ = vertical ? CGSizeMake(bounds.width, along) : CGSizeMake(along, bounds.height);
}

CGRect UICollectionViewFlowLayout::frameOf(const Section& section, long item) const {
    const long line = item / section.perLine;
    const long slot = item % section.perLine;
    const CGFloat along = section.lineStart + double(line) * (section.lineLength + lineSpacing_);
    const CGFloat cross = section.crossStart + double(slot) * section.step;
    return scrollDirection_ == UICollectionViewScrollDirectionVertical
               ? CGRectMake(cross, along, itemSize_.width, itemSize_.height)
               : CGRectMake(along, cross, itemSize_.width, itemSize_.height);
}

std::vector<UICollectionViewLayoutAttributesPtr> UICollectionViewFlowLayout::layoutAttributesForElementsInRect(CGRect rect) {
    std::vector<UICollectionViewLayoutAttributesPtr> result;
    const bool vertical = scrollDirection_ == UICollectionViewScrollDirectionVertical;
    const CGFloat from = vertical ? rect.origin.y : rect.origin.x;
    const CGFloat to = vertical ? CGRectGetMaxY(rect) : CGRectGetMaxX(rect);
    for (std::size_t s = 0; s < sections_.size(); ++s) {
        const Section& section = sections_[s];
        if (section.lines == 0) continue;
        // Only the lines that reach into the rectangle: a long list costs what the screen shows.
        const CGFloat pitch = section.lineLength + lineSpacing_;
        // Example: with lineStart 0, a pitch of 60 and a rectangle running from 100 to 250, this
        // gives first = 1 and last = 4, and last is then clamped to the final line. When the pitch
        // is not positive, every line is taken.
        long first = pitch > 0 ? long(std::floor((from - section.lineStart) / pitch)) : 0;
        long last = pitch > 0 ? long(std::floor((to - section.lineStart) / pitch)) : section.lines - 1;
        first = std::clamp(first, 0L, section.lines - 1);
        // Clamping last down to -1 makes a rectangle that lies entirely before the section give
        // last < first, so no lines are visited.
        last = std::clamp(last, -1L, section.lines - 1);
        for (long line = first; line <= last; ++line)
            for (long slot = 0; slot < section.perLine; ++slot) {
                const long item = line * section.perLine + slot;
                // Only the section's final line can be partly filled, so the loop stops at the
                // item count.
                if (item >= section.items) break;
                const CGRect frame = frameOf(section, item);
                // Clamped end lines and the gaps between lines can still miss the rectangle, so
                // each frame is tested on its own.
                if (!CGRectIntersectsRect(frame, rect)) continue;
                auto attributes =
                    UICollectionViewLayoutAttributes::layoutAttributesForCellWithIndexPath(NSIndexPath::indexPathForItem(item, long(s)));
                attributes->setFrame(frame);
                result.push_back(std::move(attributes));
            }
    }
    return result;
}

UICollectionViewLayoutAttributesPtr UICollectionViewFlowLayout::layoutAttributesForItemAtIndexPath(const NSIndexPathPtr& indexPath) {
    // The method returns nullptr for a null path, for a path with fewer than two indexes, and for
    // a section or item that is out of range.
    if (!indexPath || indexPath->length() < 2) return nullptr;
    const long s = indexPath->section();
    if (s < 0 || s >= long(sections_.size())) return nullptr;
    const Section& section = sections_[std::size_t(s)];
    if (indexPath->item() < 0 || indexPath->item() >= section.items) return nullptr;
    auto attributes = UICollectionViewLayoutAttributes::layoutAttributesForCellWithIndexPath(indexPath);
    attributes->setFrame(frameOf(section, indexPath->item()));
    return attributes;
}
