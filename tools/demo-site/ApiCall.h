#pragma once
// One call of the REST interface while it is being answered: the request, its
// decoded path segments and parameters, the verdict on its authentication header
// and the test-mode record. Shared by the files that answer the calls; lives on
// the stack of one request thread.

#include <string>
#include <string_view>
#include <vector>

#include "tools/demo-site/FormEncoding.h"
#include "tools/demo-site/RequestAuthenticator.h"
#include "tools/demo-site/RequestRecord.h"
#include "tools/demo-site/SiteExchange.h"

namespace demosite {

struct ApiCall {
    const SiteRequest& request;
    RequestRecord* record = nullptr;
    std::vector<std::string> segments;  // decoded path pieces
    FormFields parameters;              // the query of GET and DELETE, the form body of POST
    AuthResult auth;

    const Account& account() const { return *auth.account; }
    bool loggedIn() const { return auth.state == AuthState::Valid; }
};

// Content type of every reply of the interface.
inline constexpr const char* kXmlContentType = "application/xml; charset=utf-8";

SiteReply xmlReply(std::string body, int status = 200);
// A refusal: the status with an XML body of success 0 and the message.
SiteReply refusal(int status, std::string_view message);

// Checks the call's parameters against the names it takes; on failure `reply`
// holds the 400 refusal.
std::optional<FormValues> checkParameters(const ApiCall& call,
                                          const std::vector<std::string_view>& allowed,
                                          SiteReply* reply);

// A parameter that must be present; nullptr with a 400 refusal otherwise.
const std::string* requireParameter(const FormValues& values, std::string_view name, SiteReply* reply);

// A card or page id from the path: a positive decimal number.
std::optional<int> pathNumber(const ApiCall& call, std::size_t index, SiteReply* reply);

}  // namespace demosite
