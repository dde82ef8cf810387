#pragma once
// SharelySDK: the sharing kit's class-level facade. This holds only the
// start-up settings the application hands over at launch (the services'
// authentication modes, keys and texts); the rest of the facade (presenting
// share sheets, sending to each service) comes with the sharing kit's own
// work. None of these settings lives in SYCoreController, so the facade keeps
// them itself.
//
// Threading: settings are written once at launch on the main thread and may
// be read from any thread afterwards; each access takes the facade's lock.
// The consumer secret is kept in memory only and never logged.

#include <string>

class SharelySDK final {
public:
    SharelySDK() = delete;

    static void setTwitterViaText(const std::string& text);
    static std::string twitterViaText();
    static void setSharelyUserName(const std::string& userName);
    static std::string sharelyUserName();
    static void setFacebookAuthenticationMode(int mode);
    static int facebookAuthenticationMode();
    static void setFacebookAPIKey(const std::string& key);
    static std::string facebookAPIKey();
    static void setTwitterAuthenticationMode(int mode);
    static int twitterAuthenticationMode();
    static void setTwitterConsumerKey(const std::string& key);
    static std::string twitterConsumerKey();
    static void setTwitterConsumerSecret(const std::string& secret);
    static std::string twitterConsumerSecret();
    static void setTwitterCallBackURL(const std::string& url);
    static std::string twitterCallBackURL();

    // Forgets every setting (tests).
    static void resetForTesting();
};
