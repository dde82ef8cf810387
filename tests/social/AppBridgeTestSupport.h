#pragma once
// What the tests of the app bridge, app calls and native dialogs share: an
// application 123 with bundle identifier "org.quindara.test" and its login
// scheme registered, the fake Graph server (so nothing leaves the machine),
// URLs the application opens recorded, and builders of the answers the
// network's application would send back.

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"
#include "tests/social/SocialTestSupport.h"

class NSURL;

class AppBridgeTest : public SocialTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Makes the network's application answer for these bridge versions.
    void installNativeApp(const std::vector<std::string>& versions);

    // An answer sealed with this installation's key (or the one given), as the
    // network's application sends it.
    static std::shared_ptr<NSURL> sealedAnswer(const std::string& method, const std::string& version,
                                               const Value& answer, const std::string& masterKey = "");
    // The same answer in clear.
    static std::shared_ptr<NSURL> clearAnswer(const std::string& method, const std::string& version,
                                              const Value& answer);
    // {"bridge_args": JSON of bridgeArgs, "method_results": JSON of results} (and method_args when given).
    static Value answer(const Value& bridgeArgs, const Value& results, const Value& methodArgs = Value());

    // An open active session of application 123 (login type as given); usage events go to it.
    static std::shared_ptr<class SNSession> openActiveSession(int loginType = 4);
    // The implicit events of that name logged to the active session so far (waiting or in flight).
    static std::vector<Value> implicitEvents(const std::string& name);

    // The query of a recorded outgoing URL.
    static Value queryOf(const std::string& url);

    FakeGraphServer server_;
    std::unique_ptr<InfoPlistBundle> bundle_;
    std::unique_ptr<RecordingURLOpener> opener_;
    std::vector<std::string> registeredSchemes_;
};
