#pragma once
// CWWebRequest: one HTTP request of the crash reporter's web stack: method,
// path relative to the client's base URL (or an absolute URL), query
// parameters, headers and a multipart form. It builds the platform URL
// request the transaction loads. Filled by one thread, then handed to the
// web client; not changed while it runs.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/NSData.h"
#include "platform/foundation/NSObject.h"
#include "platform/foundation/NSURL.h"
#include "platform/foundation/Value.h"

class NSMutableURLRequest;
class NSURLProtectionSpace;

class CWWebRequest final : public NSObject {
    struct Passkey {};

public:
    // One part of the multipart form; a part without a value sends nothing.
    struct FormField {
        std::optional<std::string> text;
        std::optional<NSData> data;
        std::string field;
        std::optional<std::string> mimeType;
        std::optional<std::string> fileName;
    };

    // Method and path are required: an empty one raises NSInternalInconsistencyException.
    static std::shared_ptr<CWWebRequest> requestWithMethod(const std::string& method, const std::string& path);
    CWWebRequest(Passkey, std::string method, std::string path);

    const std::string& method() const { return method_; }
    const std::string& path() const { return path_; }
    const std::shared_ptr<NSURL>& URL() const { return URL_; }
    void setURL(std::shared_ptr<NSURL> URL) { URL_ = std::move(URL); }
    // Query parameters, in the dictionary's order.
    const Value& parameters() const { return parameters_; }
    void setParameters(Value parameters) { parameters_ = std::move(parameters); }
    const std::map<std::string, std::string>& customHeaders() const { return customHeaders_; }
    const std::vector<FormField>& formFields() const { return formFields_; }

    // Decides whether a server's trust is accepted; none by default, which
    // leaves the decision to the platform's own evaluation.
    std::function<bool(const NSURLProtectionSpace&)> protectionSpaceHandler;

    // The absolute URL text followed by "?key=value&..." (each escaped).
    std::string fullURL() const;
    // The platform request: no local cache, 15 s timeout, method, form body, headers.
    std::shared_ptr<NSMutableURLRequest> URLRequest() const;

    // Sets (replaces) a header.
    void addValue(const std::string& value, const std::string& field) { customHeaders_[field] = value; }
    // Adds only the headers not set yet.
    void addHeaders(const std::map<std::string, std::string>& headers);

    void addValueForFormField(const std::optional<std::string>& value, const std::string& field);
    void addData(const std::optional<NSData>& data, const std::string& mimeType, const std::string& fileName,
                 const std::string& field);
    // A text part for every pair of the dictionary.
    void setFormData(const Value& fields);

    // The multipart body with boundary "AaB03x"; nullopt without form fields.
    std::optional<NSData> formData() const;
    static constexpr const char* kBoundary = "AaB03x";

private:
    std::string method_;
    std::string path_;
    std::shared_ptr<NSURL> URL_;
    Value parameters_ = Value::dictionary();
    std::map<std::string, std::string> customHeaders_;
    std::vector<FormField> formFields_;
};
