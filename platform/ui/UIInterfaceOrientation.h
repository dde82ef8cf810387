#pragma once
// The orientations of the application's interface, numbered as the platform
// numbers them (the landscape values are named after the side the home button
// sits on, so right comes before left). Plain values; a caller may hold a
// number outside the four (0, an unknown orientation), which every function
// taking one must answer sensibly.

enum UIInterfaceOrientation : long {
    UIInterfaceOrientationPortrait = 1,
    UIInterfaceOrientationPortraitUpsideDown = 2,
    UIInterfaceOrientationLandscapeRight = 3,
    UIInterfaceOrientationLandscapeLeft = 4,
};
