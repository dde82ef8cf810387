/*
 * A test back end for reachability: flags come from maps the test fills (per name, per address
 * text) or from a default, and each setter goes through change, which edits under the mutex and
 * then posts every watcher's callback to its run loop in its modes. A Watch removes its entry when
 * destroyed; SCNetworkReachabilityFake installs the back end when made and removes it when
 * destroyed.
 */
#include "platform/system/SCNetworkReachabilityFake.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <map>
#include <mutex>

#include "platform/foundation/NSRunLoop.h"
#include "platform/system/ReachabilityBackend.h"

class FakeReachabilityBackend final : public ReachabilityBackend,
                                      public std::enable_shared_from_this<FakeReachabilityBackend> {
public:
    struct Watcher {
        std::weak_ptr<NSRunLoop> loop;
        std::vector<std::string> modes;
        // Shared so queued blocks can hold it weakly: once the watcher is removed and change has
        // returned, a waiting block does nothing.
        std::shared_ptr<std::function<void()>> changed;
    };

    class Watch final : public ReachabilityWatch {
    public:
        Watch(std::weak_ptr<FakeReachabilityBackend> backend, uint64_t id) : backend_(std::move(backend)), id_(id) {}
        ~Watch() override {
            // Once the back end is gone, destroying a Watch does nothing.
            if (auto backend = backend_.lock()) backend->removeWatcher(id_);
        }

    private:
        std::weak_ptr<FakeReachabilityBackend> backend_;
        uint64_t id_;
    };

    bool flagsFor(const ReachabilityTarget& target, SCNetworkReachabilityFlags* flags) override {
        std::lock_guard lock(mutex_);
        *flags = 0;
        // With readable_ false every target reads as failure with flags 0.
        if (!readable_) return false;
        // A name in byName_ wins; an unknown name, or an address whose text is not in byAddress_,
        // gets defaultFlags_. Names never consult byAddress_.
        auto byName = target.isName ? byName_.find(target.name) : byName_.end();
        if (byName != byName_.end()) {
            *flags = byName->second;
            return true;
        }
        auto byAddress = target.isName ? byAddress_.end() : byAddress_.find(textOf(target.address));
        *flags = byAddress != byAddress_.end() ? byAddress->second : defaultFlags_;
        return true;
    }

    std::unique_ptr<ReachabilityWatch> watch(const std::shared_ptr<NSRunLoop>& loop,
                                             const std::vector<std::string>& modes,
                                             std::function<void()> changed) override {
        std::lock_guard lock(mutex_);
        uint64_t id = nextId_++;
        watchers_[id] = {loop, modes, std::make_shared<std::function<void()>>(std::move(changed))};
        return std::make_unique<Watch>(weak_from_this(), id);
    }

    void removeWatcher(uint64_t id) {
        std::lock_guard lock(mutex_);
        watchers_.erase(id);
    }

    // Runs `edit` under the lock, then tells every watcher on its loop.
    template <typename Edit>
    void change(Edit&& edit) {
        std::vector<Watcher> watchers;
        {
            std::lock_guard lock(mutex_);
            edit();
            // Every watcher is told on every change, even an unchanged value; the target compares
            // with its last flags before calling back.
            for (const auto& [id, watcher] : watchers_) watchers.push_back(watcher);
        }
        for (const auto& watcher : watchers) {
            auto loop = watcher.loop.lock();
            if (!loop) continue;
            std::weak_ptr<std::function<void()>> changed = watcher.changed;
            loop->performBlock(
                [changed] {
                    if (auto call = changed.lock()) (*call)();
                },
                watcher.modes);
        }
    }

    // Public so the setters can edit them inside change; a target without an entry reads Reachable
    // until setFlags says otherwise.
    SCNetworkReachabilityFlags defaultFlags_ = kSCNetworkReachabilityFlagsReachable;
    std::map<std::string, SCNetworkReachabilityFlags> byName_;
    std::map<std::string, SCNetworkReachabilityFlags> byAddress_;
    bool readable_ = true;

private:
    static std::string textOf(const sockaddr_storage& address) {
        char text[INET6_ADDRSTRLEN] = {};
        if (address.ss_family == AF_INET) {
            inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(address).sin_addr, text, sizeof text);
        } else {
            inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(address).sin6_addr, text, sizeof text);
        }
        return text;
    }

    std::mutex mutex_;
    std::map<uint64_t, Watcher> watchers_;
    uint64_t nextId_ = 1;
};

SCNetworkReachabilityFake::SCNetworkReachabilityFake(SCNetworkReachabilityFlags flags)
    : backend_(std::make_shared<FakeReachabilityBackend>()) {
    // Set before installing, so no read sees the default Reachable value in place of the given
    // one.
    backend_->defaultFlags_ = flags;
    ReachabilityBackend::installFake(backend_);
}

// Installing nullptr returns current() to the machine's back end.
SCNetworkReachabilityFake::~SCNetworkReachabilityFake() { ReachabilityBackend::installFake(nullptr); }

void SCNetworkReachabilityFake::setFlags(SCNetworkReachabilityFlags flags) {
    // Capturing by reference is enough because change runs edit before it returns.
    backend_->change([&] { backend_->defaultFlags_ = flags; });
}

void SCNetworkReachabilityFake::setFlagsForName(const std::string& name, SCNetworkReachabilityFlags flags) {
    backend_->change([&] { backend_->byName_[name] = flags; });
}

void SCNetworkReachabilityFake::setFlagsForAddress(const std::string& address, SCNetworkReachabilityFlags flags) {
    backend_->change([&] { backend_->byAddress_[address] = flags; });
}

void SCNetworkReachabilityFake::setReadable(bool readable) {
    backend_->change([&] { backend_->readable_ = readable; });
}
