/*
 * Builds the request the crash reporter's web transaction loads. A CWWebRequest collects its
 * method, target URL, query parameters, headers and multipart form parts. fullURL() joins the URL
 * and parameters into one text. URLRequest() turns that text into a platform request and adds the
 * method, the form body from formData() and the headers.
 */
#include "crash/CWWebRequest.h"

#include "crash/CWWebClient.h"
#include "platform/foundation/NSException.h"
#include "platform/foundation/NSURLRequest.h"

std::shared_ptr<CWWebRequest> CWWebRequest::requestWithMethod(const std::string& method, const std::string& path) {
    return std::make_shared<CWWebRequest>(Passkey{}, method, path);
}

CWWebRequest::CWWebRequest(Passkey, std::string method, std::string path)
    : method_(std::move(method)), path_(std::move(path)) {
    // Only the method is checked here, so an empty path is accepted.
    if (method_.empty()) NSException::raise("NSInternalInconsistencyException", "a web request needs a method");
}

std::string CWWebRequest::fullURL() const {
    std::string text = URL_ ? URL_->absoluteString() : std::string();
    const Value::Dictionary* parameters = parameters_.ifDictionary();
    // With no parameters the URL text is returned unchanged, so no bare "?" is added. An absent
    // URL yields an empty text.
    if (!parameters || parameters->empty()) return text;
    text += "?";
    for (const auto& [key, value] : *parameters)
        text += CWWebClient::escapeURLString(key) + "=" + CWWebClient::escapeURLString(value.stringValue()) + "&";
    // Removes the '&' written after the last pair, so {a:1, b:2} gives "…?a=1&b=2".
    text.pop_back();
    return text;
}

std::shared_ptr<NSMutableURLRequest> CWWebRequest::URLRequest() const {
    auto request = NSMutableURLRequest::requestWithURL(NSURL::URLWithString(fullURL()));
    // A URL text that cannot be parsed yields no request at all, rather than a request with no
    // URL.
    if (!request) return nullptr;
    request->setCachePolicy(NSURLRequestReloadIgnoringLocalCacheData);
    request->setTimeoutInterval(15.0);
    request->setHTTPMethod(method_);
    if (auto body = formData()) {
        request->setHTTPBody(std::move(*body));
        // The boundary announced here is the same kBoundary that formData() uses to separate the
        // parts.
        request->setValue(std::string("multipart/form-data; boundary=") + kBoundary, "Content-Type");
    }
    // Custom headers are set after the form's Content-Type, so a custom Content-Type header takes
    // the place of the multipart one.
    for (const auto& [field, value] : customHeaders_) request->setValue(value, field);
    return request;
}

void CWWebRequest::addHeaders(const std::map<std::string, std::string>& headers) {
    // emplace leaves a key that is already present untouched, so headers set earlier win over the
    // ones given here.
    for (const auto& [field, value] : headers) customHeaders_.emplace(field, value);
}

void CWWebRequest::addValueForFormField(const std::optional<std::string>& value, const std::string& field) {
    // A nullopt value still adds a part. formData() then writes nothing for it because it has
    // neither text nor data.
    formFields_.push_back(FormField{value, std::nullopt, field, std::string("text/plain"), std::nullopt});
}

void CWWebRequest::addData(const std::optional<NSData>& data, const std::string& mimeType,
                           const std::string& fileName, const std::string& field) {
    formFields_.push_back(FormField{std::nullopt, data, field, mimeType, fileName});
}

void CWWebRequest::setFormData(const Value& fields) {
    if (const Value::Dictionary* dictionary = fields.ifDictionary())
        for (const auto& [key, value] : *dictionary) addValueForFormField(value.stringValue(), key);
}

std::optional<NSData> CWWebRequest::formData() const {
    if (formFields_.empty()) return std::nullopt;
    const std::string boundary = kBoundary;
    std::string body = "MIME-Version: 1.0\r\n";
    for (const FormField& part : formFields_) {
        // Text parts are tried first. A part that has neither text nor data falls through both
        // branches and adds nothing to the body.
        if (part.text) {
            body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + part.field + "\"\r\n";
            body += "Content-Type: text/plain\r\n\r\n";
            body += *part.text + "\r\n";
        } else if (part.data) {
            body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + part.field +
                    "\"; filename=\"" + part.fileName.value_or("") + "\"\r\n";
            // Parts added through addData always carry a MIME type, so the octet-stream branch
            // only serves parts built without one.
            if (part.mimeType)
                body += "Content-Type: " + *part.mimeType + "\r\nContent-Transfer-Encoding: binary\r\n\r\n";
            else
                body += "Content-Type: application/octet-stream\r\n\r\n";
            body.append(reinterpret_cast<const char*>(part.data->bytes()), part.data->length());
            body += "\r\n";
        }
    }
    // The closing delimiter is "--AaB03x--". It is written even when every part was skipped.
    body += "--" + boundary + "--\r\n";
    return NSData(body.data(), body.size());
}
