#pragma once
// UIGestureRecognizerDelegate: lets another object decide, per recognizer,
// whether it may begin, whether it sees a touch at all and whether it may
// recognize at the same time as another recognizer. Every method is
// optional; the defaults are those of a recognizer without a delegate.
//
// Recognizers hold their delegate weakly; called on the main thread.

class UIGestureRecognizer;
class UITouch;

class UIGestureRecognizerDelegate {
public:
    virtual ~UIGestureRecognizerDelegate() = default;

    // Asked as the recognizer leaves the possible state; false makes it fail.
    virtual bool gestureRecognizerShouldBegin(UIGestureRecognizer& recognizer) {
        (void)recognizer;
        return true;
    }
    // Asked as a touch lands; false keeps the touch from the recognizer.
    virtual bool gestureRecognizerShouldReceiveTouch(UIGestureRecognizer& recognizer, UITouch& touch) {
        (void)recognizer;
        (void)touch;
        return true;
    }
    // Asked when two recognizers of the same touches would both act; true
    // from either side's delegate lets them.
    virtual bool gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(UIGestureRecognizer& recognizer,
                                                                                     UIGestureRecognizer& other) {
        (void)recognizer;
        (void)other;
        return false;
    }
};
