#pragma once
// NKHTTPRequestSerializer: builds the requests of an operation manager from
// a method, a URL text and a parameter object. Every request gets the
// serializer's default header fields ("Accept-Language" from the user's
// languages, "User-Agent" from the application and device, optionally
// "Authorization") unless it carries its own; the parameters become a
// percent-escaped query string, appended to the URL for GET, HEAD and DELETE
// and sent as a form body ("application/x-www-form-urlencoded") otherwise.
// Multipart requests are built through NKStreamingMultipartFormData.
//
// Subclasses change one step and keep the rest: requestWithMethod(),
// multipartFormRequestWithMethod() and requestBySerializingRequest() are
// virtual, and the serializer always sends them to itself (a multipart
// request is built through requestWithMethod(), which runs
// requestBySerializingRequest()). copy() starts from newInstance(), which a
// subclass overrides to copy as its own class. Archives keep the default
// header fields and the query string style; a subclass with settings of its
// own archives them after the base's and registers a factory for its name.
//
// Not synchronised: configure it, then build requests from one thread at a time.

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "networking/http/NKURLRequestSerialization.h"
#include "platform/foundation/HTTPHeaderFields.h"
#include "platform/foundation/NSObject.h"
#include "platform/foundation/NSStringEncoding.h"

class NKMultipartFormData;
class Value;

// 0 is the only style: the percent-escaped pairs of NKQueryStringPair.
enum NKHTTPRequestQueryStringSerializationStyle : unsigned long {
    NKHTTPRequestQueryStringDefaultStyle = 0,
};

class NKHTTPRequestSerializer : public NSObject, public NKURLRequestSerialization {
public:
    // Replaces the built-in query string: (request, parameters, error) -> text.
    using QueryStringSerializationBlock = std::function<std::optional<std::string>(
        const std::shared_ptr<NSURLRequest>& request, const Value& parameters, std::shared_ptr<NSError>* error)>;
    using ConstructingBodyBlock = std::function<void(NKMultipartFormData& formData)>;

    // The defaults: UTF-8, {"GET", "HEAD", "DELETE"} in the URL, and the
    // "Accept-Language" and "User-Agent" fields of this host.
    NKHTTPRequestSerializer();
    static std::shared_ptr<NKHTTPRequestSerializer> serializer();

    NSStringEncoding stringEncoding() const { return stringEncoding_; }
    void setStringEncoding(NSStringEncoding encoding) { stringEncoding_ = encoding; }
    const std::set<std::string>& HTTPMethodsEncodingParametersInURI() const { return methodsInURI_; }
    void setHTTPMethodsEncodingParametersInURI(std::set<std::string> methods) { methodsInURI_ = std::move(methods); }

    // The default header fields, as a copy.
    HTTPHeaderFields HTTPRequestHeaders() const { return headers_; }
    // Sets a default field; nullopt removes it.
    void setValue(const std::optional<std::string>& value, const std::string& field);
    std::optional<std::string> valueForHTTPHeaderField(const std::string& field) const;
    // "Authorization: Basic " + base64 of the UTF-8 text "username:password".
    void setAuthorizationHeaderFieldWithUsername(const std::string& username, const std::string& password);
    // "Authorization: Token token="<token>"".
    void setAuthorizationHeaderFieldWithToken(const std::string& token);
    void clearAuthorizationHeader();

    unsigned long queryStringSerializationStyle() const { return queryStringSerializationStyle_; }
    // Stores the style and drops a custom block.
    void setQueryStringSerializationWithStyle(unsigned long style);
    void setQueryStringSerializationWithBlock(QueryStringSerializationBlock block);
    const QueryStringSerializationBlock& queryStringSerialization() const { return queryStringSerialization_; }

    // A request for the URL text (no URL when the text does not parse) with
    // the method, serialized by requestBySerializingRequest() on this object.
    virtual std::shared_ptr<NSMutableURLRequest> requestWithMethod(const std::string& method,
                                                                   const std::string& URLString,
                                                                   const Value& parameters,
                                                                   std::shared_ptr<NSError>* error = nullptr);
    // A multipart/form-data request: the request of requestWithMethod()
    // without parameters, one form part per flattened parameter (data as it
    // is, a null value as empty data, anything else as its text in
    // stringEncoding), then whatever `block` appends.
    virtual std::shared_ptr<NSMutableURLRequest> multipartFormRequestWithMethod(
        const std::string& method, const std::string& URLString, const Value& parameters,
        const ConstructingBodyBlock& block, std::shared_ptr<NSError>* error = nullptr);
    // A copy of `request` with the default fields it lacks and the
    // parameters encoded (see the header comment). A null Value adds only
    // the fields.
    std::shared_ptr<NSMutableURLRequest> requestBySerializingRequest(const std::shared_ptr<NSURLRequest>& request,
                                                                     const Value& parameters,
                                                                     std::shared_ptr<NSError>* error = nullptr) override;

    // newInstance() with a copy of the default fields, the style and the
    // block; the encoding and the method set are the defaults again.
    virtual std::shared_ptr<NKHTTPRequestSerializer> copy() const;

    // Writes "mutableHTTPRequestHeaders" (a dictionary) and
    // "queryStringSerializationStyle" (an integer).
    void encodeWithCoder(NSCoder& coder) const override;
    // A serializer in its initial state (so the encoding and the method set
    // are the defaults), then the archived fields and style.
    static std::shared_ptr<NKHTTPRequestSerializer> initWithCoder(NSCoder& decoder);

protected:
    // A serializer of the receiver's class in its initial state.
    virtual std::shared_ptr<NKHTTPRequestSerializer> newInstance() const;
    // Reads what encodeWithCoder() wrote into a serializer fresh from its
    // constructor; a subclass reads the base's keys first, then its own.
    // Header fields that are not a dictionary keep the initial ones.
    virtual void decodeWithCoder(NSCoder& decoder);
    // The default header fields applied to a mutable copy of `request`.
    std::shared_ptr<NSMutableURLRequest> requestWithDefaultHeaders(const std::shared_ptr<NSURLRequest>& request) const;
    // True when the method, upper-cased, puts its parameters into the URL.
    bool encodesParametersInURI(const std::string& method) const;

private:
    NSStringEncoding stringEncoding_ = NSUTF8StringEncoding;
    std::set<std::string> methodsInURI_{"GET", "HEAD", "DELETE"};
    HTTPHeaderFields headers_;
    unsigned long queryStringSerializationStyle_ = NKHTTPRequestQueryStringDefaultStyle;
    QueryStringSerializationBlock queryStringSerialization_;
};

// The "Accept-Language" value for preferred languages in order: up to six
// codes with falling quality ("en;q=1, fr;q=0.9, ...").
std::string NKAcceptLanguageHeaderValue(const std::vector<std::string>& preferredLanguages);
