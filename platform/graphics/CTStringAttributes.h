#pragma once
// Names of the text attributes that layout and drawing read from an
// NSAttributedString. The layout and interface names of the same attribute
// share one string, as on the platform.
//
// Values: fonts are UIFont objects; colours are UIColor or CGColor objects;
// the paragraph style is an NSParagraphStyle; underline and strikethrough
// styles are integers (0 none, 1 single, 2 thick, 9 double; a boolean counts
// as single); kerning is a real in points added after each character; the
// superscript is an integer (−1 subscript, 1 superscript).

inline constexpr const char* kCTFontAttributeName = "NSFont";
inline constexpr const char* NSFontAttributeName = "NSFont";
inline constexpr const char* kCTForegroundColorAttributeName = "CTForegroundColor";
inline constexpr const char* NSForegroundColorAttributeName = "NSColor";
inline constexpr const char* kCTForegroundColorFromContextAttributeName = "CTForegroundColorFromContext";
inline constexpr const char* NSBackgroundColorAttributeName = "NSBackgroundColor";
inline constexpr const char* kCTUnderlineStyleAttributeName = "NSUnderline";
inline constexpr const char* NSUnderlineStyleAttributeName = "NSUnderline";
inline constexpr const char* kCTUnderlineColorAttributeName = "NSUnderlineColor";
inline constexpr const char* NSUnderlineColorAttributeName = "NSUnderlineColor";
inline constexpr const char* NSStrikethroughStyleAttributeName = "NSStrikethrough";
inline constexpr const char* kCTParagraphStyleAttributeName = "NSParagraphStyle";
inline constexpr const char* NSParagraphStyleAttributeName = "NSParagraphStyle";
inline constexpr const char* kCTKernAttributeName = "NSKern";
inline constexpr const char* NSKernAttributeName = "NSKern";
inline constexpr const char* kCTSuperscriptAttributeName = "NSSuperScript";

enum CTUnderlineStyle { kCTUnderlineStyleNone = 0, kCTUnderlineStyleSingle = 1, kCTUnderlineStyleThick = 2,
                        kCTUnderlineStyleDouble = 9 };
