/*
 * Keeps the absolute URL text before its first '?', or all of it.
 */
#include "sharing/NSURL+OABase.h"

#include "platform/foundation/NSURL.h"

std::string URLStringWithoutQuery(const NSURL& URL) {
    const std::string& text = URL.absoluteString();
    return text.substr(0, text.find('?'));
}
