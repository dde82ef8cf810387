#pragma once
// The JSON facade: one parser and one writer behind a single object, with
// the error out-parameter form of every call.
//
// On failure the facade copies the inner object's error trace into its own
// and hands out the head of the chain (the last error) through `error`.
// maxDepth is shared: reading gives the parser's, setting sets both. One
// thread at a time.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "sharing/JNJsonParser.h"
#include "sharing/JNJsonWriter.h"

class JNJSON final : public JNJsonBase {
public:
    JNJSON();

    std::optional<std::string> stringWithObject(const Value& value, NSErrorPtr* error = nullptr);
    std::optional<std::string> stringWithFragment(const Value& value, NSErrorPtr* error = nullptr);
    // allowScalar: any value (stringWithFragment), else only containers.
    std::optional<std::string> stringWithObject(const Value& value, bool allowScalar, NSErrorPtr* error);

    std::optional<Value> objectWithString(std::optional<std::string_view> text, NSErrorPtr* error = nullptr);
    std::optional<Value> fragmentWithString(std::optional<std::string_view> text, NSErrorPtr* error = nullptr);
    std::optional<Value> objectWithString(std::optional<std::string_view> text, bool allowScalar, NSErrorPtr* error);

    void setMaxDepth(uint32_t maxDepth) override;
    bool humanReadable() const { return writer_->humanReadable(); }
    void setHumanReadable(bool humanReadable) { writer_->setHumanReadable(humanReadable); }
    bool sortKeys() const { return writer_->sortKeys(); }
    void setSortKeys(bool sortKeys) { writer_->setSortKeys(sortKeys); }

    const std::shared_ptr<JNJsonParser>& jsonParser() const { return parser_; }
    const std::shared_ptr<JNJsonWriter>& jsonWriter() const { return writer_; }

private:
    template <typename Result>
    Result finish(Result result, const JNJsonBase& inner, NSErrorPtr* error);

    std::shared_ptr<JNJsonParser> parser_;
    std::shared_ptr<JNJsonWriter> writer_;
};
