#pragma once
// The type encoding (TypeEncoding.h) of a C++ type, and how a block argument
// of that type travels through a C call frame. A runtime block's signature is
// written from its C++ parameter types with these, so it always says what
// the block's invoke function really takes.
//
// Objects travel as NSObject* and reach the block as the pointer type it
// declares (a dynamic cast: an object of another class arrives as nullptr);
// everything else travels as itself and must be trivially copyable. Other
// pointers are "^v" unless a specialisation names them; a type with no
// encoding does not compile.

#include <string>
#include <type_traits>

#include "platform/foundation/NSObject.h"
#include "platform/foundation/NSRange.h"
#include "platform/runtime/Selector.h"

class NSData;
class RuntimeBlock;
class Value;
struct CGPoint;
struct CGRect;
struct CGSize;

template <typename T, typename = void>
struct ObjCTypeEncoding;  // no encoding: not usable in a runtime block

#define QUINDARA_OBJC_ENCODING(Type, Text) \
    template <>                            \
    struct ObjCTypeEncoding<Type> {        \
        static std::string text() { return Text; } \
    }
QUINDARA_OBJC_ENCODING(void, "v");
QUINDARA_OBJC_ENCODING(bool, "B");
QUINDARA_OBJC_ENCODING(char, "c");
QUINDARA_OBJC_ENCODING(signed char, "c");
QUINDARA_OBJC_ENCODING(unsigned char, "C");
QUINDARA_OBJC_ENCODING(short, "s");
QUINDARA_OBJC_ENCODING(unsigned short, "S");
QUINDARA_OBJC_ENCODING(int, "i");
QUINDARA_OBJC_ENCODING(unsigned, "I");
QUINDARA_OBJC_ENCODING(long, "q");
QUINDARA_OBJC_ENCODING(unsigned long, "Q");
QUINDARA_OBJC_ENCODING(long long, "q");
QUINDARA_OBJC_ENCODING(unsigned long long, "Q");
QUINDARA_OBJC_ENCODING(float, "f");
QUINDARA_OBJC_ENCODING(double, "d");
QUINDARA_OBJC_ENCODING(const char*, "*");
QUINDARA_OBJC_ENCODING(char*, "*");
QUINDARA_OBJC_ENCODING(SEL, ":");
QUINDARA_OBJC_ENCODING(NSRange, "{_NSRange=QQ}");
QUINDARA_OBJC_ENCODING(CGPoint, "{CGPoint=dd}");
QUINDARA_OBJC_ENCODING(CGSize, "{CGSize=dd}");
QUINDARA_OBJC_ENCODING(CGRect, "{CGRect={CGPoint=dd}{CGSize=dd}}");
QUINDARA_OBJC_ENCODING(const Value*, "^{Value=}");
QUINDARA_OBJC_ENCODING(const NSData*, "^{NSData=}");
QUINDARA_OBJC_ENCODING(RuntimeBlock*, "@?");
#undef QUINDARA_OBJC_ENCODING

// Convertibility, not is_base_of: it also answers (no) for pointers to
// incomplete types such as a selector's.
template <typename T>
inline constexpr bool IsObjectPointer = std::is_pointer_v<T> && std::is_convertible_v<T, const volatile NSObject*>;

template <typename T>
struct ObjCTypeEncoding<T, std::enable_if_t<IsObjectPointer<T>>> {
    static std::string text() { return "@"; }
};

// Pointers to anything else without a name of their own.
template <typename T>
struct ObjCTypeEncoding<T, std::enable_if_t<std::is_pointer_v<T> && !IsObjectPointer<T> &&
                                            !std::is_same_v<T, const char*> && !std::is_same_v<T, char*> &&
                                            !std::is_same_v<T, SEL> && !std::is_same_v<T, const Value*> &&
                                            !std::is_same_v<T, const NSData*> && !std::is_same_v<T, RuntimeBlock*>>> {
    static std::string text() { return "^v"; }
};

// How a block parameter of type T is carried in the frame.
template <typename T, typename = void>
struct BlockArgument {
    static_assert(std::is_trivially_copyable_v<T>, "a runtime block's parameters must be plain C types");
    using Carrier = T;
    static T from(Carrier value) { return value; }
};

template <typename T>
struct BlockArgument<T, std::enable_if_t<IsObjectPointer<T>>> {
    using Carrier = NSObject*;
    static T from(Carrier value) { return dynamic_cast<T>(value); }
    static Carrier to(T value) { return const_cast<NSObject*>(static_cast<const NSObject*>(value)); }
};

// The C form of a value passed where a block parameter of its type goes.
template <typename T>
auto BlockArgumentCarrier(T value) {
    if constexpr (IsObjectPointer<T>) {
        return const_cast<NSObject*>(static_cast<const NSObject*>(value));
    } else {
        return value;
    }
}
