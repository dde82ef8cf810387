/*
 * Shapes a raw reply body into the per-request results array. parseJSONOrOtherwise first tries
 * JSON, then UTF-8 text wrapped under kNonJSONResultKey, and otherwise reports an error.
 * SNGraphReplyRead applies it to the whole reply, then again to each batch entry's text "body".
 */
#include "social/SNGraphReply.h"

#include <string>
#include <utility>

#include "platform/foundation/NSJSONSerialization.h"
#include "platform/foundation/NSString.h"
#include "social/SNUtility.h"

namespace {

constexpr const char* kNonJSONResultKey = "FACEBOOK_NON_JSON_RESULT";

// JSON when it reads as JSON, else {"FACEBOOK_NON_JSON_RESULT": text}.
std::optional<Value> parseJSONOrOtherwise(const NSData& data, std::shared_ptr<NSError>& error) {
    std::shared_ptr<NSError> parseError;
    auto parsed = NSJSONSerialization::JSONObjectWithData(data, 0, &parseError);
    if (parsed) return parsed;
    if (auto text = NSString::stringWithBytes(data.bytes(), data.length(), NSUTF8StringEncoding))
        return Value::dictionary({{kNonJSONResultKey, Value(std::move(*text))}});
    // Not text either: the writer names the fault.
    SNUtility::simpleJSONEncode(Value::dictionary({{kNonJSONResultKey, Value(data.toString())}}), &parseError);
    error = parseError;
    return std::nullopt;
}

}  // namespace

SNGraphReplyResults SNGraphReplyRead(const NSData& reply, std::size_t requestCount, long statusCode,
                                     std::shared_ptr<NSError>& error) {
    SNGraphReplyResults read;
    auto parsed = parseJSONOrOtherwise(reply, error);
    // The results stay null and error has already been set by the helper.
    if (!parsed) return read;
    read.results = Value::array();
    // A single request wraps the whole parsed reply, even an array. For example, status 200 gives
    // [{"code": 200, "body": <reply>}].
    if (requestCount == 1) {
        read.results.append(Value::dictionary({{"code", static_cast<int64_t>(statusCode)}, {"body", std::move(*parsed)}}));
        return read;
    }
    Value::Array* entries = parsed->ifArray();
    // When a batch reply is not an array, the results are reset to null and notABatch is set, but
    // error is left untouched.
    if (!entries) {
        read.results = Value();
        read.notABatch = true;
        return read;
    }
    // Entries that are not dictionaries, or whose body is not text, pass through unchanged. Each
    // entry is moved out of the parsed reply.
    for (Value& entry : *entries) {
        Value::Dictionary* fields = entry.ifDictionary();
        if (fields) {
            if (Value* body = fields->find("body"); body && body->isText()) {
                // The text goes as soon as it is read.
                const NSData text = NSData::fromString(*body->ifText());
                *body = Value();
                std::shared_ptr<NSError> bodyError;
                auto bodyValue = parseJSONOrOtherwise(text, bodyError);
                if (bodyValue)
                    *body = std::move(*bodyValue);
                else {
                    // The unreadable body is dropped but the entry is kept. Later entries are
                    // still read, so error holds the last failing entry's error.
                    fields->remove("body");
                    error = bodyError;
                }
            }
        }
        read.results.append(std::move(entry));
    }
    return read;
}
