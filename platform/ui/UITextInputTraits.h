/*
 * Each trait is a plain field whose setter stores the value as given, with no check and no side
 * effect. Only setSecureTextEntry is virtual, so a text view or text field can override it to
 * schedule a redraw and then call this version to store the flag. The defaults below apply until a
 * setter is called.
 */
#pragma once
// UITextInputTraits: what a text input tells the keyboard about itself:
// keyboard type, return key, capitalisation, correction, spell checking,
// appearance and secure entry. The simulated keyboard only stores them; the
// text input honours secureTextEntry by never drawing its text. Text fields
// and text views derive from it. Main thread only.

enum UIKeyboardType : long {
    // These values are not given explicitly, so they count up from 0 in the order listed;
    // inserting a name in the middle renumbers every name after it.
    UIKeyboardTypeDefault,
    UIKeyboardTypeASCIICapable,
    UIKeyboardTypeNumbersAndPunctuation,
    UIKeyboardTypeURL,
    UIKeyboardTypeNumberPad,
    UIKeyboardTypePhonePad,
    UIKeyboardTypeNamePhonePad,
    UIKeyboardTypeEmailAddress,
    UIKeyboardTypeDecimalPad,
};

// The platform's numbering (values 2 and 8 name web search keys not used here).
enum UIReturnKeyType : long {
    // Every value is given explicitly, so adding a name cannot move an existing one, and 2 and 8
    // stay unnamed gaps.
    UIReturnKeyDefault = 0,
    UIReturnKeyGo = 1,
    UIReturnKeyJoin = 3,
    UIReturnKeyNext = 4,
    UIReturnKeyRoute = 5,
    UIReturnKeySearch = 6,
    UIReturnKeySend = 7,
    UIReturnKeyDone = 9,
    UIReturnKeyEmergencyCall = 10,
};

enum UITextAutocapitalizationType : long {
    UITextAutocapitalizationTypeNone,
    UITextAutocapitalizationTypeWords,
    UITextAutocapitalizationTypeSentences,
    UITextAutocapitalizationTypeAllCharacters,
};

enum UITextAutocorrectionType : long {
    UITextAutocorrectionTypeDefault,
    UITextAutocorrectionTypeNo,
    UITextAutocorrectionTypeYes,
};

enum UITextSpellCheckingType : long {
    UITextSpellCheckingTypeDefault,
    UITextSpellCheckingTypeNo,
    UITextSpellCheckingTypeYes,
};

enum UIKeyboardAppearance : long {
    UIKeyboardAppearanceDefault,
    UIKeyboardAppearanceAlert,
};

class UITextInputTraits {
public:
    virtual ~UITextInputTraits() = default;

    UIKeyboardType keyboardType() const { return keyboardType_; }
    void setKeyboardType(UIKeyboardType type) { keyboardType_ = type; }
    UIReturnKeyType returnKeyType() const { return returnKeyType_; }
    void setReturnKeyType(UIReturnKeyType type) { returnKeyType_ = type; }
    UITextAutocapitalizationType autocapitalizationType() const { return autocapitalizationType_; }
    void setAutocapitalizationType(UITextAutocapitalizationType type) { autocapitalizationType_ = type; }
    UITextAutocorrectionType autocorrectionType() const { return autocorrectionType_; }
    void setAutocorrectionType(UITextAutocorrectionType type) { autocorrectionType_ = type; }
    UITextSpellCheckingType spellCheckingType() const { return spellCheckingType_; }
    void setSpellCheckingType(UITextSpellCheckingType type) { spellCheckingType_ = type; }
    UIKeyboardAppearance keyboardAppearance() const { return keyboardAppearance_; }
    void setKeyboardAppearance(UIKeyboardAppearance appearance) { keyboardAppearance_ = appearance; }
    bool enablesReturnKeyAutomatically() const { return enablesReturnKeyAutomatically_; }
    void setEnablesReturnKeyAutomatically(bool enables) { enablesReturnKeyAutomatically_ = enables; }
    bool isSecureTextEntry() const { return secureTextEntry_; }
    virtual void setSecureTextEntry(bool secure) { secureTextEntry_ = secure; }

private:
    UIKeyboardType keyboardType_ = UIKeyboardTypeDefault;
    UIReturnKeyType returnKeyType_ = UIReturnKeyDefault;
    // Autocapitalisation defaults to Sentences. Every other enum trait starts at its Default
    // value, and both flags start false.
    UITextAutocapitalizationType autocapitalizationType_ = UITextAutocapitalizationTypeSentences;
    UITextAutocorrectionType autocorrectionType_ = UITextAutocorrectionTypeDefault;
    UITextSpellCheckingType spellCheckingType_ = UITextSpellCheckingTypeDefault;
    UIKeyboardAppearance keyboardAppearance_ = UIKeyboardAppearanceDefault;
    bool enablesReturnKeyAutomatically_ = false;
    // This field is private, so a subclass can change it only through setSecureTextEntry.
    // Overriding that setter is where a subclass redraws, which keeps the flag and the drawn text
    // in step.
    bool secureTextEntry_ = false;
};
