#pragma once
// Keys of the title text attribute dictionaries that bars and bar items
// take (setTitleTextAttributes): the font (a UIFont; a size of 0 means the
// bar's usual size), the text colour and shadow colour (UIColor) and the
// shadow offset (an NSValue size).

inline constexpr const char* UITextAttributeFont = "UITextAttributeFont";
inline constexpr const char* UITextAttributeTextColor = "UITextAttributeTextColor";
inline constexpr const char* UITextAttributeTextShadowColor = "UITextAttributeTextShadowColor";
inline constexpr const char* UITextAttributeTextShadowOffset = "UITextAttributeTextShadowOffset";
