#pragma once
// The look of a navigation bar, toolbar or search bar: the default blue-grey
// or black, opaque or see-through.

enum UIBarStyle : long {
    UIBarStyleDefault = 0,
    UIBarStyleBlack = 1,
    UIBarStyleBlackOpaque = 1,
    UIBarStyleBlackTranslucent = 2,
};
