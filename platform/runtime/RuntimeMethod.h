#pragma once
// Entries of a class's method table (RuntimeClass.h) made from typed C++
// functions, so that a message recorded by selector reaches the real member
// function with its real argument types:
//
//     class_addMethod(*RuntimeClass::named("UIButton"), sel_registerName("setTitle:"), &UIButton::setTitle);
//
// Parameters travel through the invocation in their C form (TypeEncodingOf.h):
// objects as NSObject* ("@"), texts (std::string) as C strings ("*"), plain
// values as themselves. An object argument of another class than the one
// the function takes arrives as nullptr. Results must be plain values or
// object pointers. The implementation casts the receiver to the function's
// class; a receiver of another class is left alone.

#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "platform/runtime/NSInvocation.h"
#include "platform/runtime/RuntimeClass.h"
#include "platform/runtime/TypeEncodingOf.h"

// How a parameter of type T is carried in an invocation.
template <typename T>
struct RuntimeMethodArgument {
    using Carrier = typename BlockArgument<T>::Carrier;
    static std::string encoding() { return ObjCTypeEncoding<T>::text(); }
    static T from(Carrier value) { return BlockArgument<T>::from(value); }
};

template <>
struct RuntimeMethodArgument<std::string> {
    using Carrier = const char*;
    static std::string encoding() { return "*"; }
    static std::string from(Carrier value) { return value ? std::string(value) : std::string(); }
};

namespace runtime_method_detail {

template <typename T>
using Parameter = RuntimeMethodArgument<std::remove_cv_t<std::remove_reference_t<T>>>;

template <typename R, typename... Args>
std::string methodTypes() {
    return ObjCTypeEncoding<R>::text() + "@:" + (Parameter<Args>::encoding() + ... + std::string());
}

// Reads arguments 2... of `invocation`, calls `call` with them and stores its result.
template <typename R, typename... Args, typename Call, std::size_t... Index>
void callWithArguments(NSInvocation& invocation, Call&& call, std::index_sequence<Index...>) {
    std::tuple<typename Parameter<Args>::Carrier...> carriers{};
    (invocation.getArgument(&std::get<Index>(carriers), Index + 2), ...);
    if constexpr (std::is_void_v<R>) {
        call(Parameter<Args>::from(std::get<Index>(carriers))...);
    } else {
        static_assert(std::is_trivially_copyable_v<R>,
                      "a method sent by selector returns a plain value or an object pointer");
        auto result = BlockArgumentCarrier(call(Parameter<Args>::from(std::get<Index>(carriers))...));
        invocation.setReturnValue(&result);
    }
}

template <typename T, typename R, typename... Args, typename Method>
bool addMemberFunction(RuntimeClass& runtimeClass, SEL selector, Method method) {
    return runtimeClass.addInstanceMethod(
        selector, methodTypes<R, Args...>(), [method](NSObject& receiver, NSInvocation& invocation) {
            auto* typed = dynamic_cast<T*>(&receiver);
            if (!typed) return;
            auto call = [&](auto&&... arguments) {
                return (typed->*method)(std::forward<decltype(arguments)>(arguments)...);
            };
            callWithArguments<R, Args...>(invocation, call, std::index_sequence_for<Args...>{});
        });
}

}  // namespace runtime_method_detail

// Registers a member function as the instance method `selector` of `runtimeClass`.
template <typename T, typename R, typename... Args>
bool class_addMethod(RuntimeClass& runtimeClass, SEL selector, R (T::*method)(Args...)) {
    return runtime_method_detail::addMemberFunction<T, R, Args...>(runtimeClass, selector, method);
}
template <typename T, typename R, typename... Args>
bool class_addMethod(RuntimeClass& runtimeClass, SEL selector, R (T::*method)(Args...) const) {
    return runtime_method_detail::addMemberFunction<const T, R, Args...>(runtimeClass, selector, method);
}

// Registers a static function as the class method `selector` of `runtimeClass`.
template <typename R, typename... Args>
bool class_addClassMethod(RuntimeClass& runtimeClass, SEL selector, R (*function)(Args...)) {
    return runtimeClass.addClassMethod(selector, runtime_method_detail::methodTypes<R, Args...>(),
                                       [function](NSInvocation& invocation) {
                                           runtime_method_detail::callWithArguments<R, Args...>(
                                               invocation, function, std::index_sequence_for<Args...>{});
                                       });
}
