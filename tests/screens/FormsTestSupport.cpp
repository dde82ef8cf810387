/*
 * Shared helpers for the account-form tests. They type into a field through the headless driver
 * and read the demo site's /_demo/requests log to count or fetch requests made to its /api/ paths.
 * They also return the front alert and compare a UIColor with a packed 0xRRGGBBAA value.
 */
#include "tests/screens/FormsTestSupport.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <cmath>

#include "platform/graphics/UIColor.h"
#include "platform/host/HeadlessDriver.h"
#include "screens/QDAlertView.h"
#include "tests/demo-site/RunningDemoSite.h"

void typeInto(HeadlessDriver& driver, const std::shared_ptr<UITextField>& field, const std::string& text) {
    field->becomeFirstResponder();
    // Running until idle lets the work queued by becoming first responder finish before the keys
    // are sent.
    driver.runUntilIdle();
    driver.typeText(text);
}

int siteReceived(const std::string& method, const std::string& apiPath) {
    httplib::Client client("127.0.0.1", RunningDemoSite::shared().port());
    auto reply = client.Get("/_demo/requests");
    // -1 marks a log that could not be read, apart from a count of zero.
    if (!reply || reply->status != 200) return -1;
    int count = 0;
    for (const auto& record : nlohmann::json::parse(reply->body))
        if (record["method"] == method && record["path"] == "/api/" + apiPath) ++count;
    return count;
}

SiteRequest lastSiteRequest(const std::string& method, const std::string& apiPath) {
    SiteRequest request;
    auto seen = RunningDemoSite::shared().getSite("/_demo/requests");
    // A log that cannot be read yields an empty SiteRequest.
    if (!seen || seen->status != 200) return request;
    auto fill = [](const nlohmann::json& object, std::map<std::string, std::string>& out) {
        if (!object.is_object()) return;
        for (const auto& [name, value] : object.items()) out[name] = value.get<std::string>();
    };
    // Each later match overwrites the one before, so the result is the last matching record in the
    // log.
    for (const auto& record : nlohmann::json::parse(seen->body)) {
        if (record.value("method", "") != method || record.value("path", "") != "/api/" + apiPath) continue;
        request = SiteRequest{method, record.value("path", ""), {}, {}};
        fill(record["form"], request.form);
        fill(record["sealedFields"], request.sealedFields);
    }
    return request;
}

std::shared_ptr<QDAlertView> frontAlert() {
    auto alerts = QDAlertView::shownAlerts();
    return alerts.empty() ? nullptr : alerts.back();
}

bool colorIs(const std::shared_ptr<UIColor>& color, uint32_t rgba) {
    CGFloat c[4] = {0, 0, 0, 0};
    if (!color || !color->getRed(&c[0], &c[1], &c[2], &c[3])) return false;
    for (int i = 0; i < 4; ++i)
        if (std::abs(c[i] - ((rgba >> (24 - 8 * i)) & 0xFF) / 255.0) > 0.5 / 255) return false;
    return true;
}
