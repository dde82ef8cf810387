#pragma once
// SNInsights: the older class-level interface for purchase and
// conversion-pixel logging. It keeps no state: every operation forwards to
// the app-event logger (SNAppEvents) or the settings (SNSettings), so code
// written against it behaves exactly as with those. Threads as SNAppEvents.

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Value.h"
#include "social/SNAppEvents.h"

class SNSession;

class SNInsights {
public:
    SNInsights() = delete;

    static std::optional<std::string> appVersion();
    static void setAppVersion(std::optional<std::string> version);
    static void logPurchase(double purchaseAmount, const std::optional<std::string>& currency,
                            const Value& parameters = Value(), const std::shared_ptr<SNSession>& session = nullptr);
    static void logConversionPixel(const std::optional<std::string>& pixelID, double value,
                                   const std::shared_ptr<SNSession>& session = nullptr);
    static SNAppEventsFlushBehavior flushBehavior();
    static void setFlushBehavior(SNAppEventsFlushBehavior behavior);
    static void flush();
};
