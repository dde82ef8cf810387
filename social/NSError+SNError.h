#pragma once
// Three questions any error can be asked about the social network's answer,
// answered by SNErrorUtility: its category, the message meant for the user,
// and whether the user should be told.

#include <memory>
#include <optional>
#include <string>

#include "social/SNErrorUtility.h"

class NSError;

SNErrorCategory fberrorCategory(const std::shared_ptr<NSError>& error);
std::optional<std::string> fberrorUserMessage(const std::shared_ptr<NSError>& error);
bool fberrorShouldNotifyUser(const std::shared_ptr<NSError>& error);
