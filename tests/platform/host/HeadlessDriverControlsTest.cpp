// The driver's fingers and typing reach the controls as a user's would, and
// a screenshot of a few controls shows each of them.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/graphics/CGContext.h"
#include "platform/graphics/CTStringAttributes.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"
#include "platform/graphics/UIGraphics.h"
#include "platform/host/HeadlessDriver.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIActivityIndicatorView.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIDevice.h"
#include "platform/ui/UIImageView.h"
#include "platform/ui/UIKeyboard.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UITapGestureRecognizer.h"
#include "platform/ui/UITextField.h"
#include "platform/ui/UITextView.h"
#include "platform/ui/UIProgressView.h"
#include "platform/ui/UISearchBar.h"
#include "platform/ui/UIToolbar.h"
#include "platform/ui/UIWindow.h"
#include "tests/support/VirtualClock.h"

namespace {

// Makes a solid-colour image of the given size by filling an image context and reading back the
// result. The context is ended before returning, so the context stack is left balanced.
std::shared_ptr<UIImage> swatch(CGSize size, const std::shared_ptr<UIColor>& colour) {
    UIGraphicsBeginImageContextWithOptions(size, false, 0);
    colour->setFill();
    UIGraphicsGetCurrentContext()->fillRect(CGRectMake(0, 0, size.width, size.height));
    auto image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return image;
}

// Each test gets a fresh 768 × 1024 key window. TearDown ends editing to dismiss the keyboard,
// lets pending work finish through the driver, and then hides the window.
class HeadlessDriverControls : public ::testing::Test {
protected:
    void SetUp() override {
        window = std::make_shared<UIWindow>(CGRectMake(0, 0, 768, 1024));
        window->setBackgroundColor(UIColor::colorWithWhite(0.92, 1));
        window->makeKeyAndVisible();
    }
    void TearDown() override {
        window->endEditing(true);
        driver.runUntilIdle();
        window->setHidden(true);
    }

    // Members are built in declaration order, so the clock exists before the window and driver and
    // is destroyed after them.
    VirtualClock clock;
    std::shared_ptr<UIWindow> window;
    HeadlessDriver driver;
};

}  // namespace

TEST_F(HeadlessDriverControls, TapActsOnceAndTypingFillsTheFocusedField) {
    auto button = UIButton::buttonWithType(UIButtonTypeRoundedRect);
    button->setTitle("Go", UIControlStateNormal);
    button->setFrame(CGRectMake(40, 300, 120, 44));
    window->addSubview(button);
    int presses = 0;
    button->addTarget(nullptr, "go", [&](const std::shared_ptr<NSObject>&, UIEvent*) { ++presses; },
                      UIControlEventTouchUpInside);
    // One tap must fire the TouchUpInside action exactly once.
    driver.tapView(button);
    EXPECT_EQ(presses, 1);

    // A view with a tap recognizer hears it once too, single taps waiting out doubles.
    auto pad = std::make_shared<UIView>(CGRectMake(400, 300, 200, 200));
    window->addSubview(pad);
    int singles = 0, doubles = 0;
    auto single = std::make_shared<UITapGestureRecognizer>(
        nullptr, "single", [&](const std::shared_ptr<NSObject>&, UIEvent*) { ++singles; });
    auto twice = std::make_shared<UITapGestureRecognizer>(
        nullptr, "double", [&](const std::shared_ptr<NSObject>&, UIEvent*) { ++doubles; });
    twice->setNumberOfTapsRequired(2);
    // The single-tap recognizer waits until the double-tap recognizer fails. It fires only after
    // the clock moves past the double-tap window.
    single->requireGestureRecognizerToFail(twice);
    pad->addGestureRecognizer(single);
    pad->addGestureRecognizer(twice);
    driver.tapView(pad);
    // Advancing the virtual clock lets the double-tap recognizer give up, which releases the
    // single tap.
    driver.advanceClock(0.5);
    EXPECT_EQ(singles, 1);
    EXPECT_EQ(doubles, 0);
    // A further second separates the next taps from the earlier one, so they are not counted
    // together.
    driver.advanceClock(1);
    // (500,400) lies inside the pad's frame of (400,300)–(600,500).
    driver.doubleTap(CGPointMake(500, 400));
    driver.advanceClock(0.5);
    EXPECT_EQ(singles, 1);
    EXPECT_EQ(doubles, 1);

    auto field = std::make_shared<UITextField>(CGRectMake(40, 100, 300, 31));
    field->setBorderStyle(UITextBorderStyleRoundedRect);
    window->addSubview(field);
    driver.tapView(field);
    EXPECT_TRUE(field->isFirstResponder());
    EXPECT_TRUE(UIKeyboard::sharedKeyboard()->isVisible());
    // The UTF-8 bytes spell "héllo". Delete then removes the final 'o'.
    EXPECT_TRUE(driver.typeText("h\xC3\xA9llo"));
    EXPECT_TRUE(driver.pressDelete());
    EXPECT_EQ(field->text(), "h\xC3\xA9ll");
}

TEST_F(HeadlessDriverControls, ScreenshotShowsTheControls) {
    // Lays out labels, buttons, text fields, a text view, an image view, a toolbar, a search bar,
    // a progress view and spinners, then types into one field so the capture shows edited text.
    auto title = std::make_shared<UILabel>(CGRectMake(40, 40, 688, 40));
    title->setText("Controls, drawn headless");
    title->setFont(UIFont::fontWithName("Lato-Black", 28));
    title->setBackgroundColor(UIColor::clearColor());
    title->setShadowColor(UIColor::colorWithWhite(1, 1));
    title->setShadowOffset(CGSizeMake(0, 1));
    window->addSubview(title);

    auto wrapped = std::make_shared<UILabel>(CGRectMake(40, 90, 300, 70));
    wrapped->setNumberOfLines(3);
    wrapped->setText("A label of several lines that wraps by words and ends with an ellipsis when it runs out of room "
                     "for all of its words");
    wrapped->setFont(UIFont::systemFontOfSize(15));
    window->addSubview(wrapped);

    auto attributed = NSMutableAttributedString::create("Bold, blue and plain");
    // Range (0,4) covers "Bold", and range (6,4) covers "blue".
    attributed->addAttribute(NSFontAttributeName, Value(UIFont::fontWithName("Lato-Bold", 18)), CFRangeMake(0, 4));
    attributed->addAttribute(NSForegroundColorAttributeName, Value(UIColor::blueColor()), CFRangeMake(6, 4));
    auto rich = std::make_shared<UILabel>(CGRectMake(380, 90, 340, 30));
    rich->setAttributedText(attributed);
    rich->setTextAlignment(NSTextAlignmentCenter);
    window->addSubview(rich);

    auto shrunk = std::make_shared<UILabel>(CGRectMake(380, 130, 200, 30));
    shrunk->setFont(UIFont::systemFontOfSize(20));
    // Lets the label shrink from 20 points, but not below 10, to fit its width.
    shrunk->setAdjustsFontSizeToFitWidth(true);
    shrunk->setMinimumFontSize(10);
    shrunk->setText("Shrinks to fit its width");
    window->addSubview(shrunk);

    auto rounded = UIButton::buttonWithType(UIButtonTypeRoundedRect);
    rounded->setTitle("Rounded", UIControlStateNormal);
    rounded->setFrame(CGRectMake(40, 190, 140, 44));
    window->addSubview(rounded);
    auto pressed = UIButton::buttonWithType(UIButtonTypeRoundedRect);
    pressed->setTitle("Highlighted", UIControlStateNormal);
    pressed->setFrame(CGRectMake(200, 190, 140, 44));
    // Set directly, so the screenshot shows the highlighted look without a touch.
    pressed->setHighlighted(true);
    window->addSubview(pressed);
    auto custom = UIButton::buttonWithType(UIButtonTypeCustom);
    custom->setBackgroundImage(swatch(CGSizeMake(10, 10), UIColor::colorWithRed(0.1, 0.55, 0.3, 1)),
                               UIControlStateNormal);
    custom->setImage(swatch(CGSizeMake(24, 24), UIColor::colorWithRed(0.95, 0.8, 0.1, 1)), UIControlStateNormal);
    custom->setTitle("Image and title", UIControlStateNormal);
    custom->setContentEdgeInsets(UIEdgeInsetsMake(8, 12, 8, 12));
    // Moves the title 8 points right without changing its width.
    custom->setTitleEdgeInsets(UIEdgeInsetsMake(0, 8, 0, -8));
    custom->sizeToFit();
    // The fitted width plus the 8 points the title was shifted.
    custom->setFrame(CGRectMake(360, 190, custom->bounds().size.width + 8, 44));
    window->addSubview(custom);
    auto info = UIButton::buttonWithType(UIButtonTypeInfoDark);
    info->setFrame(CGRectMake(600, 200, 22, 22));
    window->addSubview(info);

    auto empty = std::make_shared<UITextField>(CGRectMake(40, 260, 300, 31));
    empty->setBorderStyle(UITextBorderStyleRoundedRect);
    empty->setPlaceholder("username");
    window->addSubview(empty);
    auto secret = std::make_shared<UITextField>(CGRectMake(380, 260, 300, 31));
    secret->setBorderStyle(UITextBorderStyleRoundedRect);
    secret->setSecureTextEntry(true);
    secret->setText("hunter2");
    window->addSubview(secret);
    auto editing = std::make_shared<UITextField>(CGRectMake(40, 310, 300, 31));
    editing->setBorderStyle(UITextBorderStyleBezel);
    editing->setClearButtonMode(UITextFieldViewModeAlways);
    window->addSubview(editing);

    auto notes = std::make_shared<UITextView>(CGRectMake(380, 310, 300, 90));
    notes->setText("A text view wraps its text at its width and keeps a margin of eight points around it.");
    notes->setFont(UIFont::systemFontOfSize(15));
    window->addSubview(notes);

    auto photo = std::make_shared<UIImageView>(swatch(CGSizeMake(60, 40), UIColor::redColor()));
    photo->setFrame(CGRectMake(40, 360, 120, 60));
    // A 60 × 40 image in a 120 × 60 frame scales by min(2, 1.5) = 1.5 to 90 × 60, leaving 15
    // dark-grey points on each side.
    photo->setContentMode(UIViewContentModeScaleAspectFit);
    photo->setBackgroundColor(UIColor::darkGrayColor());
    window->addSubview(photo);

    auto done = std::make_shared<UIBarButtonItem>(UIBarButtonSystemItemDone);
    auto share = std::make_shared<UIBarButtonItem>("Share", UIBarButtonItemStyleBordered);
    auto toolbar = std::make_shared<UIToolbar>(CGRectMake(0, 440, 768, 44));
    // The flexible space sits between Share and the Action and Done items.
    toolbar->setItems({share, std::make_shared<UIBarButtonItem>(UIBarButtonSystemItemFlexibleSpace),
                       std::make_shared<UIBarButtonItem>(UIBarButtonSystemItemAction), done});
    window->addSubview(toolbar);

    auto search = std::make_shared<UISearchBar>(CGRectMake(0, 500, 768, 44));
    search->setPlaceholder("Search services");
    search->setShowsCancelButton(true);
    window->addSubview(search);

    auto progress = std::make_shared<UIProgressView>(CGRectMake(40, 570, 300, 9));
    progress->setProgress(0.65f);
    window->addSubview(progress);
    auto spinner = std::make_shared<UIActivityIndicatorView>(UIActivityIndicatorViewStyleGray);
    spinner->setCenter(CGPointMake(400, 575));
    window->addSubview(spinner);
    spinner->startAnimating();
    auto large = std::make_shared<UIActivityIndicatorView>(UIActivityIndicatorViewStyleWhiteLarge);
    large->setCenter(CGPointMake(460, 575));
    large->setColor(UIColor::darkGrayColor());
    window->addSubview(large);
    large->startAnimating();

    // Typing through the driver before the capture puts real text into the bezel field.
    driver.tapView(editing);
    driver.typeText("typed by the driver");
    ASSERT_EQ(editing->text(), "typed by the driver");
    // Lets pending work finish before the screenshot is taken.
    driver.runUntilIdle();

    // gtest's TempDir ends with a path separator, so the file name is appended directly.
    const std::string path = ::testing::TempDir() + "ui-controls.png";
    ASSERT_TRUE(driver.screenshot(path));
    // A file over 1000 bytes shows that the capture holds more than an empty image.
    EXPECT_GT(std::filesystem::file_size(path), 1000u);
}
