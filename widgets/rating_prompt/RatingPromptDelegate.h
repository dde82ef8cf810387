#pragma once
// RatingPromptDelegate: hears what the rating prompt showed and what the
// user answered. Every method is optional (empty by default). Called on the
// main thread, with the prompt's shared instance.

class RatingPrompt;

class RatingPromptDelegate {
public:
    virtual ~RatingPromptDelegate() = default;

    virtual void ratingPromptDidDisplayAlert(RatingPrompt& prompt) { (void)prompt; }
    virtual void ratingPromptDidDeclineToRate(RatingPrompt& prompt) { (void)prompt; }
    virtual void ratingPromptDidOptToRate(RatingPrompt& prompt) { (void)prompt; }
    virtual void ratingPromptDidOptToRemindLater(RatingPrompt& prompt) { (void)prompt; }
    // Around an in-application store sheet; this platform has none, so the
    // review page opens instead and these are not sent.
    virtual void ratingPromptWillPresentModalView(RatingPrompt& prompt, bool animated) {
        (void)prompt;
        (void)animated;
    }
    virtual void ratingPromptDidDismissModalView(bool animated) { (void)animated; }
};
