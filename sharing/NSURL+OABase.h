#pragma once
// The URL text that OAuth signs: the absolute string up to, not including,
// the first "?". Pure function, any thread.
#include <string>

class NSURL;

std::string URLStringWithoutQuery(const NSURL& URL);
