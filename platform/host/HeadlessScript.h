#pragma once
// HeadlessScript: a short list of driver actions, read from a text, that the
// application's headless mode performs in order (HeadlessScriptRunner.h), so
// that end-to-end tests and people without a display can drive the
// interface.
//
// One action per line; blank lines and comments (a word starting with `#`,
// to the end of the line) are ignored. Words are separated by blanks; a text
// is written in double quotes, with \" and \\ standing for a quote and a
// backslash and \n for a line break. usage() lists the actions.
//
// The whole script is read before anything runs: a malformed line makes
// parse fail with "NAME:LINE: message" (1-based line numbers, one message
// per bad line), and the script is not made. A value type; any thread.

#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/CGGeometry.h"
#include "platform/ui/UIDevice.h"

enum class HeadlessSwipeDirection { Left, Right, Up, Down };

struct HeadlessScriptAction {
    enum class Kind {
        Tap,          // point
        TapText,      // text: the frontmost visible view showing it
        DoubleTap,    // point
        LongPress,    // point, seconds
        Swipe,        // direction
        SwipeToPage,  // page (1-based)
        Type,         // text
        Return,
        Rotate,       // orientation
        WaitUntilIdle,
        Wait,         // seconds
        WaitFor,      // text, seconds
        Screenshot,   // text: the file
        Expect,       // text
        Click,        // text: the id of an element of the frontmost web page
        ExpectNo,     // text
    };

    Kind kind = Kind::WaitUntilIdle;
    int line = 0;  // 1-based, in the script's text
    CGPoint point = CGPointZero;
    double seconds = 0;
    std::string text;
    HeadlessSwipeDirection direction = HeadlessSwipeDirection::Left;
    int page = 1;
    UIDeviceOrientation orientation = UIDeviceOrientationPortrait;
};

class HeadlessScript final {
public:
    // Reads `source`; `name` (usually the file's path) starts every message.
    // On failure returns nothing and sets *error to the messages, one a line.
    static std::optional<HeadlessScript> parse(const std::string& source, const std::string& name,
                                               std::string* error = nullptr);
    // Reads the file at `path`; a file that cannot be read is an error too.
    static std::optional<HeadlessScript> fromFile(const std::string& path, std::string* error = nullptr);

    // The language in a few lines, for --help.
    static std::string usage();

    const std::string& name() const { return name_; }
    const std::vector<HeadlessScriptAction>& actions() const { return actions_; }

private:
    std::string name_;
    std::vector<HeadlessScriptAction> actions_;
};
