#pragma once
// QDPinterestWrapper: the application's one-call front to the pin-it client:
// pins a card's picture with its page and description. A client that
// refuses (no client id in the settings, no picture URL) is logged and
// answered with false, never left to end the program from a button's tap.
// Main thread only.
#include <memory>
#include <string>

class NSURL;

class QDPinterestWrapper final {
public:
    QDPinterestWrapper() = delete;

    static bool createPinWithClientId(const std::string& clientId, const std::shared_ptr<NSURL>& imageURL,
                                      const std::shared_ptr<NSURL>& sourceURL, const std::string& description);
};
