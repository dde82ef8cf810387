// The header popovers' frame: placement below the button, the margins of the
// content controller's record, and the list rows.
#include <gtest/gtest.h>

#include <array>

#include "platform/graphics/CTStringAttributes.h"
#include "platform/graphics/NSAttributedString.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"
#include "platform/graphics/UIGraphics.h"
#include "platform/graphics/UIImage.h"
#include "platform/ui/UIImageView.h"
#include "platform/ui/UILabel.h"
#include "screens/QDPopoverContainerView.h"
#include "screens/QDPopoverController.h"
#include "screens/QDPopoverCollectionViewCellVariants.h"
#include "screens/QDPopoverViewController.h"
#include "tests/screens/ScreensTestSupport.h"
#include "widgets/popover/APPopoverContainerViewProperties.h"

namespace {

// The area popovers must fit in: 1024 × 748 at the origin.
constexpr CGRect kDisplay = {{0, 0}, {1024, 748}};

// A width of 190 lets the frame's 8-point inset show as a 198-wide frame.
class NarrowPopover : public QDPopoverViewController {
public:
    CGFloat popoverWidth() const override { return 190; }
};

class FullWidthPopover : public QDPopoverViewController {
public:
    // A full-width popover has no left margins, as MarginsOfTheFrame checks.
    bool popoverIsFullWidth() const override { return true; }
};

}  // namespace

// The frame's right edge is placed at the button's right edge and then pushed into the area; its
// top sits at the button's bottom. Row 1: 100 - 198 = -98 is pushed to 0. Row 4: 560 - 333 = 227,
// and the height is cut to 748 - 44 = 704. Row 5: 1100 is cut to 1024 at x 0. Row 6: 340 - 198 =
// 142 and 70 + 44 = 114.
TEST(QDPopoverContainerView, PlacementBelowTheButton) {
    struct Row {
        const char* name;
        CGSize size;
        CGRect anchor;
        CGRect display;
        APPopoverArrowDirection permitted;
        CGPoint offset;
        CGSize background;
        APPopoverArrowDirection chosen;
    };
    const std::array<Row, 7> rows{{
        {"pushed right to the area's left edge", CGSizeMake(198, 100), CGRectMake(60, 0, 40, 44), kDisplay,
         APPopoverArrowDirectionUp, CGPointMake(0, 44), CGSizeMake(198, 100), APPopoverArrowDirectionUp},
        {"right edges flush at the rightmost button", CGSizeMake(341, 200), CGRectMake(980, 0, 44, 44), kDisplay,
         APPopoverArrowDirectionUp, CGPointMake(683, 44), CGSizeMake(341, 200), APPopoverArrowDirectionUp},
        {"pushed left to the area's right edge", CGSizeMake(341, 200), CGRectMake(980, 0, 80, 44), kDisplay,
         APPopoverArrowDirectionUp, CGPointMake(683, 44), CGSizeMake(341, 200), APPopoverArrowDirectionUp},
        {"cut at the bottom, top unmoved", CGSizeMake(333, 800), CGRectMake(500, 0, 60, 44), kDisplay,
         APPopoverArrowDirectionUp, CGPointMake(227, 44), CGSizeMake(333, 704), APPopoverArrowDirectionUp},
        {"wider than the area: cut to it", CGSizeMake(1100, 100), CGRectMake(900, 0, 60, 44), kDisplay,
         APPopoverArrowDirectionUp, CGPointMake(0, 44), CGSizeMake(1024, 100), APPopoverArrowDirectionUp},
        {"display area away from the origin", CGSizeMake(198, 100), CGRectMake(300, 70, 40, 44),
         CGRectMake(10, 20, 500, 600), APPopoverArrowDirectionUp, CGPointMake(142, 114), CGSizeMake(198, 100),
         APPopoverArrowDirectionUp},
        {"every direction: a later one wins a tie", CGSizeMake(198, 100), CGRectMake(60, 0, 40, 0), kDisplay,
         APPopoverArrowDirectionAny, CGPointMake(0, 0), CGSizeMake(198, 100), APPopoverArrowDirectionRight},
    }};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QDPopoverContainerView view;
        view.determineGeometryForSize(row.size, row.anchor, row.display, row.permitted);
        // offset() is where the frame goes; bgRect() always starts at 0, 0 with the background
        // size, and no row gets an arrow rectangle.
        EXPECT_TRUE(CGPointEqualToPoint(view.offset(), row.offset)) << ::testing::PrintToString(view.offset());
        EXPECT_TRUE(CGRectEqualToRect(view.bgRect(), CGRectMake(0, 0, row.background.width, row.background.height)))
            << ::testing::PrintToString(view.bgRect());
        EXPECT_TRUE(CGRectIsEmpty(view.arrowRect()));
        EXPECT_EQ(view.arrowDirection(), row.chosen);
    }
}

TEST(QDPopoverContainerView, NoPermittedDirectionLeavesAnEmptyFrameAtTheOrigin) {
    QDPopoverContainerView view;
    // With no permitted direction (0), the geometry stays zero and the direction is Unknown.
    view.determineGeometryForSize(CGSizeMake(198, 100), CGRectMake(300, 0, 40, 44), kDisplay, 0);
    EXPECT_TRUE(CGPointEqualToPoint(view.offset(), CGPointZero));
    EXPECT_TRUE(CGRectEqualToRect(view.bgRect(), CGRectZero));
    EXPECT_EQ(view.arrowDirection(), APPopoverArrowDirectionUnknown);
}

TEST(QDPopoverController, MakesFramesThatHangBelowTheButtonWithTheContentInset) {
    auto content = std::make_shared<NarrowPopover>();
    auto controller = QDPopoverController::create(content);
    const auto properties = content->generatePopoverProperties();
    // A 190 x 300 content gets a frame 8 wider and 8 taller.
    auto frame = controller->containerViewClass()(CGSizeMake(190, 300), CGRectMake(400, 0, 50, 44), kDisplay,
                                                  APPopoverArrowDirectionUp, properties);
    ASSERT_TRUE(std::dynamic_pointer_cast<QDPopoverContainerView>(frame));
    EXPECT_TRUE(CGRectEqualToRect(frame->frame(), CGRectMake(252, 44, 198, 308))) << ::testing::PrintToString(frame->frame());
    EXPECT_TRUE(CGRectEqualToRect(frame->contentRect(), CGRectMake(8, 0, 190, 300)))
        << ::testing::PrintToString(frame->contentRect());
}

TEST(QDPopoverViewController, MarginsOfTheFrame) {
    struct Row {
        const char* name;
        std::shared_ptr<QDPopoverViewController> popover;
        float leftBg, leftContent;
    };
    const std::array<Row, 2> rows{{
        {"not full width", std::make_shared<QDPopoverViewController>(), 6, 2},
        {"full width", std::make_shared<FullWidthPopover>(), 0, 0},
    }};
    // Every row must have zero right and top margins, bottom margins of 6 and 2, an arrow margin
    // of 1, and no background or arrow images.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto properties = row.popover->generatePopoverProperties();
        EXPECT_EQ(properties->leftBgMargin, row.leftBg);
        EXPECT_EQ(properties->leftContentMargin, row.leftContent);
        // The four right and top margins are checked as one sum that must be 0.
        EXPECT_EQ(properties->rightBgMargin + properties->topBgMargin + properties->rightContentMargin +
                      properties->topContentMargin,
                  0);
        EXPECT_EQ(properties->bottomBgMargin, 6);
        EXPECT_EQ(properties->bottomContentMargin, 2);
        EXPECT_EQ(properties->arrowMargin, 1);
        EXPECT_EQ(properties->leftBgCapSize + properties->topBgCapSize, 0);
        EXPECT_TRUE(properties->bgImageName.empty() && properties->upArrowImageName.empty());
    }
    QDPopoverViewController base;
    EXPECT_EQ(base.popoverWidth(), 333);
    EXPECT_TRUE(base.shouldAutorotateToInterfaceOrientation(UIInterfaceOrientationLandscapeLeft));
}

TEST(QDPopoverCollectionViewCell, PlacesTheTextAfterTheImageAndPadding) {
    auto cell = std::make_shared<QDDarkPopoverCollectionViewCell>(CGRectMake(0, 0, 190, 44));
    EXPECT_EQ(cell->text(), "");
    // A blank 20 × 20 image at scale 1; only its size matters for the layout.
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(20, 20), false, 1);
    auto icon = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    cell->setText("facebook");
    cell->setImage(icon);
    cell->setLeftPadding(10);
    cell->layoutIfNeeded();
    EXPECT_FALSE(cell->imageView()->isHidden());
    // The image sits at the left padding (10) with its own width and the full height of the cell.
    // The label starts 5 points after it, at 35, and fills the remaining 155.
    EXPECT_TRUE(CGRectEqualToRect(cell->imageView()->frame(), CGRectMake(10, 0, 20, 44)));
    EXPECT_TRUE(CGRectEqualToRect(cell->label()->frame(), CGRectMake(35, 0, 155, 44)));
    cell->setImage(nullptr);
    cell->layoutIfNeeded();
    EXPECT_TRUE(cell->imageView()->isHidden());
    // Without an image, the image view hides and the label starts at the padding, taking 190 - 10
    // = 180.
    EXPECT_TRUE(CGRectEqualToRect(cell->label()->frame(), CGRectMake(10, 0, 180, 44)));
}

TEST(QDPopoverCollectionViewCell, ColoursAndUnderlineByState) {
    auto dark = std::make_shared<QDDarkPopoverCollectionViewCell>(CGRectMake(0, 0, 190, 44));
    dark->setText("latest");
    EXPECT_TRUE(colorNear(dark->backgroundColor(), 0x2F3A44FF));
    dark->setSelected(true);
    EXPECT_EQ(dark->backgroundColor(), dark->selectedBackgroundColor());
    // Highlighting overrides selection, and clearing both returns the cell to its idle colour.
    dark->setHighlighted(true);
    EXPECT_EQ(dark->backgroundColor(), dark->hoverBackgroundColor());
    dark->setHighlighted(false);
    dark->setSelected(false);
    EXPECT_EQ(dark->backgroundColor(), dark->idleBackgroundColor());

    // A selected row of a list without selection colour keeps its idle colour, underlined.
    auto link = std::make_shared<QDNoSelectionLightPopoverCollectionViewCell>(CGRectMake(0, 0, 190, 44));
    link->setText("about us");
    link->setSelected(true);
    EXPECT_TRUE(colorNear(link->backgroundColor(), 0x5B6A77FF));
    auto underline = [](const QDPopoverCollectionViewCell& cell) {
        // Reads the underline style of the label text's first character.
        return cell.label()->attributedText()->attributeAtIndex(NSUnderlineStyleAttributeName, 0).integerValue();
    };
    EXPECT_EQ(underline(*link), kCTUnderlineStyleSingle);
    link->setSelected(false);
    EXPECT_EQ(underline(*link), kCTUnderlineStyleNone);

    auto header = std::make_shared<QDHeaderPopoverCollectionViewCell>(CGRectMake(0, 0, 190, 44));
    EXPECT_TRUE(header->isHeader());
    // A header cell starts with 32 points of padding and a bold font; clearing the flag switches
    // it to regular type.
    EXPECT_EQ(header->leftPadding(), 32);
    EXPECT_EQ(header->label()->font()->fontName(), "Lato-Bold");
    header->setIsHeader(false);
    EXPECT_EQ(header->label()->font()->fontName(), "Lato-Regular");
}
