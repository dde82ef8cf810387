/*
 * Forwards each call to its parser or writer; on failure, finish copies that inner object's error
 * trace into the facade and hands out the last error, so callers can read errors from either the
 * facade or the out-parameter.
 */
#include "sharing/JNJSON.h"

JNJSON::JNJSON() : parser_(std::make_shared<JNJsonParser>()), writer_(std::make_shared<JNJsonWriter>()) {
    // Pushes the default into the parser and writer as well, so all three agree from the start.
    setMaxDepth(kDefaultMaxDepth);
}

void JNJSON::setMaxDepth(uint32_t maxDepth) {
    JNJsonBase::setMaxDepth(maxDepth);
    parser_->setMaxDepth(maxDepth);
    writer_->setMaxDepth(maxDepth);
}

template <typename Result>
Result JNJSON::finish(Result result, const JNJsonBase& inner, NSErrorPtr* error) {
    // A successful result leaves the facade's own trace as it was; only failures replace it.
    if (!result) {
        adoptErrorTrace(inner.errorTrace());
        if (error) *error = inner.lastError();
    }
    return result;
}

std::optional<std::string> JNJSON::stringWithObject(const Value& value, NSErrorPtr* error) {
    return finish(writer_->stringWithObject(value), *writer_, error);
}

std::optional<std::string> JNJSON::stringWithFragment(const Value& value, NSErrorPtr* error) {
    return finish(writer_->stringWithFragment(value), *writer_, error);
}

std::optional<std::string> JNJSON::stringWithObject(const Value& value, bool allowScalar, NSErrorPtr* error) {
    // allowScalar picks the fragment form, which accepts any value at the top level, not only
    // containers.
    return allowScalar ? stringWithFragment(value, error) : stringWithObject(value, error);
}

std::optional<Value> JNJSON::objectWithString(std::optional<std::string_view> text, NSErrorPtr* error) {
    return finish(parser_->objectWithString(text), *parser_, error);
}

std::optional<Value> JNJSON::fragmentWithString(std::optional<std::string_view> text, NSErrorPtr* error) {
    return finish(parser_->fragmentWithString(text), *parser_, error);
}

std::optional<Value> JNJSON::objectWithString(std::optional<std::string_view> text, bool allowScalar,
                                              NSErrorPtr* error) {
    return allowScalar ? fragmentWithString(text, error) : objectWithString(text, error);
}
