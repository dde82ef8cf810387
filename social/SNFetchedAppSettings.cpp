/*
 * Builds the settings for an application ID, using SNSettings::defaultAppID() when none is given.
 */
#include "social/SNFetchedAppSettings.h"

#include "social/SNSettings.h"

SNFetchedAppSettings::SNFetchedAppSettings(std::optional<std::string> appID)
    : appID_(appID ? std::move(appID) : SNSettings::defaultAppID()) {}
