#pragma once
// QDAlertView: the application's own alert. A panel with rounded corners
// holding a title, a message, a thin separator and one or more buttons, each
// carrying an action block. Every screen uses it (error reports, questions,
// broadcast messages); the text prompt (QDBlockTextPromptAlertView) builds
// on it.
//
// An alert is made by a factory, given buttons, shown once and dismissed
// once, by a button (always animated) or by a caller. Buttons keep the order
// they were added in, and their index in that order is the one handed to
// dismissWithClickedButtonIndex; two short titles in a row share one row.
// The panel goes onto the shared overlay window (BlockBackground), newest in
// front, and follows status-bar rotations while it is shown.
//
// The title and message are cut to a readable length when the alert is made
// (AlertTextLimit.h), whoever made it and wherever the text came from; a
// message still too tall for the screen scrolls inside a shorter area, so
// that the buttons always stay on the screen, in either orientation.
//
// Ownership: a shown alert keeps itself alive until its dismissal has
// finished; the caller need not hold it. At that point it drops its button
// blocks, so a block may hold the alert itself. Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/NSNotificationCenter.h"
#include "platform/foundation/NSObject.h"
#include "platform/graphics/CGGeometry.h"

class UIImage;
class UIView;

// Posted with the alert as object when an alert's fade-in has ended.
inline constexpr const char* QDAlertViewFinishedAnimationsNotification = "AlertViewFinishedAnimations";

class QDAlertView : public NSObject {
public:
    using Action = std::function<void()>;

    // A new alert; nothing is shown yet. A missing title or message has no label.
    static std::shared_ptr<QDAlertView> alertWithTitle(std::optional<std::string> title,
                                                       std::optional<std::string> message);
    // Shown at once with the one button "Dismiss".
    static std::shared_ptr<QDAlertView> showInfoAlertWithTitle(std::optional<std::string> title,
                                                               std::optional<std::string> message);
    // "Operation Failed", with the description of what failed, shown at once.
    static std::shared_ptr<QDAlertView> showErrorAlert(const std::shared_ptr<NSObject>& error);
    ~QDAlertView() override;

    // Buttons, in the order added. The colour word is recorded only: every
    // button has the same look.
    void addButtonWithTitle(const std::string& title, const std::string& color, Action block);
    void addButtonWithTitle(const std::string& title, Action block);
    void setCancelButtonWithTitle(const std::string& title, Action block);
    void setDestructiveButtonWithTitle(const std::string& title, Action block);
    void addButtonWithImageIdentifier(const std::string& title, const std::string& imageIdentifier, Action block);

    // Lays the panel out again for the current orientation (and shows it
    // again when it is shown).
    void setupDisplay();
    // Puts the panel on the overlay and fades the dimming in. Showing an
    // alert that is shown lays it out afresh; one being dismissed stays gone.
    virtual void show();
    // Runs the button's action (none for an index out of range), then takes
    // the panel away. Only the first dismissal counts.
    virtual void dismissWithClickedButtonIndex(long buttonIndex, bool animated);
    // A button's tap: dismisses with its index, animated.
    void buttonClicked(const std::shared_ptr<NSObject>& button);

    const std::optional<std::string>& title() const { return title_; }
    const std::optional<std::string>& message() const { return message_; }
    // The panel; nullptr once the alert has been dismissed.
    const std::shared_ptr<UIView>& view() const { return view_; }
    bool isShown() const { return shown_; }
    // A dismissal has begun (the panel may still be fading out).
    bool isDismissed() const { return dismissed_; }
    long numberOfButtons() const { return static_cast<long>(blocks_.size()); }
    // Empty for an index out of range.
    std::string buttonTitleAtIndex(long index) const;
    std::string buttonColorAtIndex(long index) const;
    // The layout cursor: after show, the panel's height.
    float height() const { return height_; }

    bool vignetteBackground() const { return vignetteBackground_; }
    void setVignetteBackground(bool vignette) { vignetteBackground_ = vignette; }
    const std::shared_ptr<UIImage>& backgroundImage() const { return backgroundImage_; }
    void setBackgroundImage(const std::shared_ptr<UIImage>& image) { backgroundImage_ = image; }

    // The alerts shown now, oldest first (what tests and scripts look for).
    static std::vector<std::shared_ptr<QDAlertView>> shownAlerts();

    // The metrics of the current orientation.
    static CGFloat border();
    static CGFloat buttonHeight();
    static CGFloat panelWidth();

protected:
    QDAlertView(std::optional<std::string> title, std::optional<std::string> message);
    // Second half of making an alert, once it is owned: follows rotations.
    void startObservingRotation();
    // Adds the title and message labels inside `frame` (the panel's frame),
    // moving the cursor down; subclasses add their own parts after these.
    virtual void addComponents(CGRect frame);
    // Stops every observation of this alert (dismissal).
    virtual void stopObserving();

    float height_ = 0;

private:
    struct ButtonRecord {
        Action action;
        std::string title;
        std::string color;
    };

    void addLabel(const std::string& text, bool isTitle, CGRect frame);
    void layOutButtons();
    // Shrinks the message (it then scrolls) when the panel is taller than the screen.
    void fitMessageOnScreen();
    void finishDismissal();

    std::optional<std::string> title_;
    std::optional<std::string> message_;
    std::shared_ptr<UIView> view_;
    std::weak_ptr<UIView> messageLabel_;
    std::vector<ButtonRecord> blocks_;
    bool shown_ = false;
    bool dismissed_ = false;
    // The separator and buttons are on the panel (show ran since the last layout).
    bool buttonsLaidOut_ = false;
    bool vignetteBackground_ = false;
    std::shared_ptr<UIImage> backgroundImage_;
    NSNotificationToken rotationObservation_;
};
