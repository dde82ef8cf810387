#pragma once
// Delegate proxies: the block library (networking/blocks) can stand a proxy
// between a class and the delegate its users assign, so that blocks attached
// at run time answer delegate messages beside (or instead of) the delegate.
//
// A class opts in with a DelegateSlot<Protocol> member made from the object
// itself, reads and writes its delegate property through get() and set(),
// and sends its delegate messages to target(). While the block library has
// installed its factory for the protocol (DelegateProxyFactory), every new
// object gets its proxy at creation: the proxy holds the real delegate,
// target() is the proxy, and get() still answers the real delegate, never the
// proxy. Without a factory the slot is a plain weak delegate. A proxy made
// later for an existing object is handed over with adoptProxy().
//
// Lower libraries cannot see the block library: this is the registration it
// makes from above. A slot is safe to use from any thread.

#include <atomic>
#include <memory>
#include <mutex>

class NSObject;

template <typename Protocol>
class DelegateProxy : public Protocol {
public:
    // The delegate that users assigned (held weakly by the proxy).
    virtual std::shared_ptr<Protocol> realDelegate() const = 0;
    virtual void setRealDelegate(const std::shared_ptr<Protocol>& delegate) = 0;
};

template <typename Protocol>
struct DelegateProxyFactory {
    // Makes (or finds) the proxy of `owner` for this protocol.
    using Make = std::shared_ptr<DelegateProxy<Protocol>> (*)(NSObject& owner);
    static inline std::atomic<Make> make{nullptr};
};

template <typename Protocol>
class DelegateSlot {
public:
    explicit DelegateSlot(NSObject& owner) {
        if (auto make = DelegateProxyFactory<Protocol>::make.load()) proxy_ = make(owner);
    }
    DelegateSlot(const DelegateSlot&) = delete;
    DelegateSlot& operator=(const DelegateSlot&) = delete;

    // The delegate users assigned.
    std::shared_ptr<Protocol> get() const {
        std::lock_guard lock(mutex_);
        return proxy_ ? proxy_->realDelegate() : delegate_.lock();
    }
    // Assigning the proxy itself stores no delegate: a proxy never forwards to itself.
    void set(const std::shared_ptr<Protocol>& delegate) {
        std::lock_guard lock(mutex_);
        if (proxy_) {
            const bool isProxy = delegate && delegate.get() == static_cast<Protocol*>(proxy_.get());
            proxy_->setRealDelegate(isProxy ? nullptr : delegate);
        } else {
            delegate_ = delegate;
        }
    }
    // Where the class sends its delegate messages: the proxy when there is one.
    std::shared_ptr<Protocol> target() const {
        std::lock_guard lock(mutex_);
        if (proxy_) return proxy_;
        return delegate_.lock();
    }
    std::shared_ptr<DelegateProxy<Protocol>> proxy() const {
        std::lock_guard lock(mutex_);
        return proxy_;
    }
    // Routes through `proxy` from now on, moving the current delegate into it;
    // a slot that has a proxy already keeps it.
    void adoptProxy(const std::shared_ptr<DelegateProxy<Protocol>>& proxy) {
        std::lock_guard lock(mutex_);
        if (proxy_ || !proxy) return;
        proxy_ = proxy;
        proxy_->setRealDelegate(delegate_.lock());
        delegate_.reset();
    }

private:
    mutable std::mutex mutex_;
    std::shared_ptr<DelegateProxy<Protocol>> proxy_;
    std::weak_ptr<Protocol> delegate_;
};
