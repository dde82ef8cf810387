// The account calls of the REST interface: the credential test, registration,
// the password reminder, the profile and the user's submissions. Passwords come
// sealed and are stored only as digests.

#include <fmt/format.h>

#include "tools/demo-site/AccountRules.h"
#include "tools/demo-site/ApiCall.h"
#include "tools/demo-site/ApiService.h"
#include "tools/demo-site/PasswordHasher.h"
#include "tools/demo-site/XmlReply.h"

namespace demosite {
namespace {

// Writes the section element even when empty, with an item for each row of the given outcome; the
// three calls share one row list, so each row lands in its outcome's section only.
void writeSubmissions(XmlReply& reply, std::string_view section,
                      const std::vector<SubmissionRow>& rows, SubmissionOutcome outcome) {
    reply.open(section);
    for (const auto& row : rows) {
        if (row.outcome != outcome) continue;
        reply.open("item");
        reply.element("title", row.title);
        reply.element("submitted_date", row.submittedAt);
        // The published date is optional and written only for accepted rows that have one.
        if (outcome == SubmissionOutcome::Accepted && row.publishedAt)
            reply.element("published_date", *row.publishedAt);
        if (outcome == SubmissionOutcome::Rejected) reply.element("feedback", row.feedback);
        reply.close();
    }
    reply.close();
}

}  // namespace

// Takes no parameters, so any parameter gets a 400; valid_login reads only the auth verdict and
// never the account.
SiteReply ApiService::testLogin(ApiCall& call) const {
    SiteReply reply;
    if (!checkParameters(call, {}, &reply)) return reply;
    XmlReply xml("quindara_response");
    xml.flag("valid_login", call.loggedIn());
    return xmlReply(xml.finish());
}

SiteReply ApiService::forgotPassword(ApiCall& call) const {
    SiteReply reply;
    const auto values = checkParameters(call, {"email"}, &reply);
    if (!values) return reply;
    const std::string* email = requireParameter(*values, "email", &reply);
    if (!email) return reply;
    // Nothing is mailed from a demo site; the reply is what a user would read.
    if (!database_.accountByEmail(std::string(trimBlanks(*email))))
        return xmlReply(successReply(false, "We could not find an account with that Email address."));
    // Found and not-found addresses get different messages, both with status 200.
    return xmlReply(successReply(true, "Check your Email for a link to reset your password."));
}

SiteReply ApiService::profile(ApiCall& call) const {
    SiteReply reply;
    if (!checkParameters(call, {}, &reply)) return reply;
    // account() dereferences the auth result's account, so this is reached only when the call
    // carries one.
    const Account& account = call.account();
    XmlReply xml("quindara_response");
    xml.flag("success", true);
    xml.open("profile");
    xml.element("username", account.username);
    xml.element("email", account.email);
    xml.flag("email_me", account.emailMe);
    xml.flag("public_favorites", account.publicFavorites);
    return xmlReply(xml.finish());
}

// Both flags are required; email and password are optional and left unchanged when absent.
SiteReply ApiService::updateProfile(ApiCall& call) const {
    SiteReply reply;
    const auto values =
        checkParameters(call, {"public_favorites", "email_me", "email", "password"}, &reply);
    if (!values) return reply;
    const std::string* publicText = requireParameter(*values, "public_favorites", &reply);
    if (!publicText) return reply;
    const std::string* emailMeText = requireParameter(*values, "email_me", &reply);
    if (!emailMeText) return reply;
    const auto publicFavorites = parseFlag(*publicText);
    const auto emailMe = parseFlag(*emailMeText);
    // Malformed flags are an HTTP 400, while fixable input such as a bad address comes back as 200
    // with success 0.
    if (!publicFavorites || !emailMe) return refusal(400, "public_favorites and email_me are 1 or 0");

    std::optional<std::string> email;
    if (const std::string* text = values->find("email")) {
        if (!isAcceptableEmail(*text))
            return xmlReply(successReply(false, "Please enter a valid Email address."));
        // Unlike forgotPassword, the address is stored untrimmed, as sent.
        email = *text;
    }
    std::optional<std::string> passwordHash;
    if (const std::string* sealed = values->find("password")) {
        // On a bad seal, reply already holds the refusal.
        const auto password = openSealedField(call, "password", *sealed, &reply);
        if (!password) return reply;
        if (!isAcceptablePassword(*password))
            return xmlReply(successReply(false, "Please choose a password of 1 to 200 characters."));
        passwordHash = hashPassword(*password);
    }
    // The database gets nullopt for a field that is not changing; only an address taken by another
    // account is reported.
    if (database_.updateProfile(call.account().id, email, passwordHash, *emailMe, *publicFavorites) ==
        ProfileUpdateResult::EmailTaken)
        return xmlReply(successReply(false, "That Email address belongs to another account."));
    return xmlReply(successReply(true));
}

SiteReply ApiService::registerAccount(ApiCall& call) const {
    SiteReply reply;
    const auto values = checkParameters(call, {"username", "email", "password"}, &reply);
    if (!values) return reply;
    const std::string* username = requireParameter(*values, "username", &reply);
    // Each lookup runs only if the previous one found its name, so reply holds the refusal for the
    // first missing parameter and a null sealed covers all three.
    const std::string* email = username ? requireParameter(*values, "email", &reply) : nullptr;
    const std::string* sealed = email ? requireParameter(*values, "password", &reply) : nullptr;
    if (!sealed) return reply;
    // The password is opened before any field is validated, so a bad seal is refused even when the
    // user name is also wrong.
    const auto password = openSealedField(call, "password", *sealed, &reply);
    if (!password) return reply;

    if (!isAcceptableUsername(*username))
        return xmlReply(successReply(
            false, "Please choose a Username of up to 40 letters, digits, dots, dashes or underscores."));
    if (!isAcceptableEmail(*email))
        return xmlReply(successReply(false, "Please enter a valid Email address."));
    if (!isAcceptablePassword(*password))
        return xmlReply(successReply(false, "Please choose a password of 1 to 200 characters."));
    // Hashing happens only after all three checks pass; the database decides name and address
    // clashes.
    switch (database_.createAccount(*username, *email, hashPassword(*password))) {
    case NewAccountResult::UsernameTaken:
        return xmlReply(successReply(false, "That Username is already taken."));
    case NewAccountResult::EmailTaken:
        return xmlReply(successReply(false, "That Email address already has an account."));
    case NewAccountResult::Created: break;
    }
    return xmlReply(successReply(true, fmt::format("Welcome, {}!", *username)));
}

// One query fetches every submission, then three passes split it by outcome.
SiteReply ApiService::submissions(ApiCall& call) const {
    SiteReply reply;
    if (!checkParameters(call, {}, &reply)) return reply;
    const auto rows = database_.submissions(call.account().id);
    XmlReply xml("quindara_response");
    xml.open("posts");
    writeSubmissions(xml, "accepted", rows, SubmissionOutcome::Accepted);
    writeSubmissions(xml, "pending", rows, SubmissionOutcome::Pending);
    writeSubmissions(xml, "rejected", rows, SubmissionOutcome::Rejected);
    return xmlReply(xml.finish());
}

}  // namespace demosite
