/*
 * Every static operation is one call to SNSettings or SNAppEvents with its arguments passed
 * unchanged. The app version lives in SNSettings, so both interfaces read and write the same
 * value.
 */
#include "social/SNInsights.h"

#include "social/SNSettings.h"

std::optional<std::string> SNInsights::appVersion() { return SNSettings::appVersion(); }

void SNInsights::setAppVersion(std::optional<std::string> version) { SNSettings::setAppVersion(std::move(version)); }

// The header's defaults, a null Value and a null session, are passed on as they are.
void SNInsights::logPurchase(double purchaseAmount, const std::optional<std::string>& currency,
                             const Value& parameters, const std::shared_ptr<SNSession>& session) {
    SNAppEvents::logPurchase(purchaseAmount, currency, parameters, session);
}

void SNInsights::logConversionPixel(const std::optional<std::string>& pixelID, double value,
                                    const std::shared_ptr<SNSession>& session) {
    SNAppEvents::logConversionPixel(pixelID, value, session);
}

SNAppEventsFlushBehavior SNInsights::flushBehavior() { return SNAppEvents::flushBehavior(); }

void SNInsights::setFlushBehavior(SNAppEventsFlushBehavior behavior) { SNAppEvents::setFlushBehavior(behavior); }

void SNInsights::flush() { SNAppEvents::flush(); }
