#pragma once
// A demo site running inside the test process for the whole test program: a
// temporary home holds its data folder, it serves on a free loopback port in
// test mode with a fixed seed, and it stops once the last test has run. Helpers send
// requests with a fresh client each time (no kept-alive connections) and seal
// authentication headers with the site's public key.

#include <httplib.h>

#include <nlohmann/json_fwd.hpp>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/TemporaryHome.h"
#include "tools/demo-site/DemoSite.h"

struct Credentials {
    std::string username;
    std::string password;
};

class RunningDemoSite {
public:
    static constexpr std::uint32_t kSeed = 7;

    // The one site of this test program, started on first use.
    static RunningDemoSite& shared();

    ~RunningDemoSite();

    demosite::DemoSite& site() { return *site_; }
    const std::string& dataFolder() const { return dataFolder_; }
    const std::string& publicKeyPem() const { return publicKeyPem_; }
    int port() const { return site_->port(); }

    // Requests under the API prefix; `path` is relative ("cards/all/...?x=y").
    httplib::Result get(const std::string& path, const Credentials* credentials = nullptr,
                        httplib::Headers headers = {});
    httplib::Result post(const std::string& path, const httplib::Params& form,
                         const Credentials* credentials = nullptr);
    httplib::Result remove(const std::string& path, const Credentials* credentials = nullptr);
    // Any path of the site ("/images/1.png").
    httplib::Result getSite(const std::string& path);

    // The requests the site recorded since they were last forgotten, oldest
    // first: objects with "method", "path", "target" and "status" (an empty
    // array when the site cannot be asked).
    nlohmann::json requestsSeen();
    // Those of them for this method and API path ("cards/all/...").
    std::vector<nlohmann::json> requestsSeen(const std::string& method, const std::string& apiPath);
    void forgetRequests();

    // A new account with a unique name; its password is sealed as the client seals it.
    Credentials registerUser(const std::string& prefix);

    static const Credentials& demoAccount();

private:
    RunningDemoSite();

    httplib::Headers authHeaders(const std::string& path, const Credentials* credentials) const;

    TemporaryHome home_;
    std::string dataFolder_;
    std::string publicKeyPem_;
    std::unique_ptr<demosite::DemoSite> site_;
    std::thread server_;
    int registered_ = 0;
};

// Text of the first element of that name, or "" when there is none.
std::string firstText(const std::string& xml, const std::string& element);
// Texts of every element of that name, in document order.
std::vector<std::string> allTexts(const std::string& xml, const std::string& element);
// Texts of the "item" elements inside the first element named `container`.
std::vector<std::string> itemsOf(const std::string& xml, const std::string& container);

// A cards reply, read the way the client reads it.
struct CardsReply {
    struct Card {
        int id = 0;
        std::string title;
        std::string author;
        std::string image;
        long long favorited = -1;
        long long vantled = -1;
    };
    struct Favorite {
        int id = 0;
        std::string notes;
        std::string tags;
    };
    long long count = -1;
    std::vector<Card> cards;
    std::vector<Favorite> favorites;

    std::vector<int> ids() const;
    const Favorite* favorite(int id) const;
};

CardsReply readCardsReply(const std::string& xml);
