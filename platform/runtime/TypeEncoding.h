#pragma once
// Type encodings: the compact text that describes a C type in method and
// block signatures, with the letters the object runtime has always used:
//   c signed char   C unsigned char   B bool   s short   S unsigned short
//   i int   I unsigned   l 32-bit long   L unsigned 32-bit long
//   q 64-bit integer   Q unsigned 64-bit   f float   d double   v void
//   * C string   @ object   @? block   # class   : selector   ^T pointer to T
//   % atom (a pointer)   [N T] array   {Name=T...} structure
//   (Name=T...) union   bN bit-field of N bits
// Sizes and alignments are those of this machine (x86-64 System V); CGFloat
// is the graphics layer's double, so a rectangle is
// "{CGRect={CGPoint=dd}{CGSize=dd}}", 32 bytes. A type may start with the
// qualifiers r n N o O R V (const, in, inout, out, bycopy, byref, oneway):
// they are skipped, as they change nothing in a call frame. An object type
// may be followed by a quoted class name ("@\"NSCache\""), which is skipped.
// Nothing here raises except NSGetSizeAndAlignment; everything is pure and
// safe from any thread.

#include <cstddef>
#include <string>
#include <string_view>

// The layout of the first type of `type`. `length` is the number of
// characters that type spans (quoted class names and qualifiers included).
// False when the text is not a complete, known type; a structure declared
// without its fields ("{Value}") is complete only behind a pointer.
bool ObjCTypeLayout(std::string_view type, std::size_t* size, std::size_t* alignment, std::size_t* length);

// ObjCTypeLayout for callers used to the platform's function: returns the
// text after the type. Raises NSInvalidArgumentException on a malformed type.
const char* NSGetSizeAndAlignment(const char* type, std::size_t* size, std::size_t* alignment);

// The first type of `type` without its leading qualifiers.
std::string_view ObjCTypeWithoutQualifiers(std::string_view type);

// Every quoted class name removed: "@\"NSString\"@" becomes "@@".
std::string ObjCTypesWithoutQuotedNames(std::string_view types);

// True when two single types describe the same frame slot: equal once
// qualifiers and quoted class names are gone.
bool ObjCTypesMatch(std::string_view a, std::string_view b);
