#pragma once
// What the account forms' tests share: the form the grid screen presents,
// typing into a field the way a user does (focus, then keys), the requests
// the demo site of the test program received, and the alert on screen.

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "platform/ui/UITextField.h"
#include "platform/ui/UIViewController.h"

class HeadlessDriver;
class QDAlertView;
class UIColor;

// The controller `presenter` presents now, if it is a `Form`.
template <class Form>
std::shared_ptr<Form> presentedForm(const std::shared_ptr<UIViewController>& presenter) {
    return presenter ? std::dynamic_pointer_cast<Form>(presenter->presentedViewController()) : nullptr;
}

// Focuses the field and types the text at its end, key by key.
void typeInto(HeadlessDriver& driver, const std::shared_ptr<UITextField>& field, const std::string& text);

// How many requests of this method and API path (no prefix, no query) the
// demo site received, whatever it answered.
int siteReceived(const std::string& method, const std::string& apiPath);

// The last request of this method and API path the demo site received
// (empty when none): its form fields as sent and the sealed ones as the
// site opened them.
struct SiteRequest {
    std::string method;
    std::string path;
    std::map<std::string, std::string> form;
    std::map<std::string, std::string> sealedFields;
};
SiteRequest lastSiteRequest(const std::string& method, const std::string& apiPath);

// Whether the colour, grey or RGB, is 0xRRGGBBAA within a rounding step.
bool colorIs(const std::shared_ptr<UIColor>& color, uint32_t rgba);

// The front alert on screen, or nullptr.
std::shared_ptr<QDAlertView> frontAlert();
