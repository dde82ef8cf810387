#include "platform/foundation/URLTransferMulti.h"

#include <algorithm>
#include <limits>
#include <mutex>

#include "platform/foundation/MonotonicClock.h"
#include "platform/foundation/NSRunLoop.h"
#include "platform/foundation/NSTimer.h"
#include "platform/foundation/URLLoadingGlobal.h"

namespace {

struct Registration {
    std::weak_ptr<NSRunLoop> loop;
    const NSRunLoop* key = nullptr;
    std::shared_ptr<URLTransferMulti> multi;
};

std::mutex registryMutex;
// Never destroyed: at exit the TLS library may already be gone, and closing
// the connections a multi handle keeps would then touch it.
std::vector<Registration>& registry = *new std::vector<Registration>;

// As many as a browser keeps open to one host.
constexpr long kMaxConnectionsPerHost = 6;

unsigned interestFor(int what) {
    unsigned interest = RunLoopFileSource::None;
    if (what == CURL_POLL_IN || what == CURL_POLL_INOUT) interest |= RunLoopFileSource::Read;
    if (what == CURL_POLL_OUT || what == CURL_POLL_INOUT) interest |= RunLoopFileSource::Write;
    return interest;
}

}  // namespace

std::shared_ptr<URLTransferMulti> URLTransferMulti::forRunLoop(const std::shared_ptr<NSRunLoop>& loop) {
    std::vector<std::shared_ptr<URLTransferMulti>> retired;  // released outside the lock
    std::lock_guard lock(registryMutex);
    for (auto it = registry.begin(); it != registry.end();) {
        if (it->loop.expired()) {
            retired.push_back(std::move(it->multi));
            it = registry.erase(it);
        } else {
            ++it;
        }
    }
    for (const auto& entry : registry)
        if (entry.key == loop.get()) return entry.multi;
    auto multi = std::make_shared<URLTransferMulti>(loop);
    registry.push_back({loop, loop.get(), multi});
    return multi;
}

URLTransferMulti::URLTransferMulti(std::weak_ptr<NSRunLoop> loop) : loop_(std::move(loop)) {
    URLLoadingGlobalInit();
    multi_ = curl_multi_init();
    curl_multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, &URLTransferMulti::onSocket);
    curl_multi_setopt(multi_, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, &URLTransferMulti::onTimer);
    curl_multi_setopt(multi_, CURLMOPT_TIMERDATA, this);
    // Transfers beyond the limit wait for a connection to the host to come
    // free and then reuse it, rather than each opening one of its own: a
    // screenful of pictures would otherwise open a dozen at once, each a
    // handshake here and a worker held on the server for its keep-alive time.
    curl_multi_setopt(multi_, CURLMOPT_MAX_HOST_CONNECTIONS, kMaxConnectionsPerHost);
    modes_.push_back(NSRunLoopCommonModes);
}

URLTransferMulti::~URLTransferMulti() {
    for (auto& [socket, source] : sockets_) source->invalidate();
    if (timer_) timer_->invalidate();
    if (idleTimer_) idleTimer_->invalidate();
    for (auto& [easy, client] : transfers_) curl_multi_remove_handle(multi_, easy);
    curl_multi_cleanup(multi_);
    for (CURL* easy : spareHandles_) discardHandle(easy);
}

void URLTransferMulti::addModes(const std::vector<std::string>& modes) {
    bool added = false;
    for (const auto& mode : modes) {
        if (std::find(modes_.begin(), modes_.end(), mode) != modes_.end()) continue;
        modes_.push_back(mode);
        added = true;
    }
    if (!added) return;
    // Sources keep the modes they were made with: make them again.
    auto interests = socketInterest_;
    for (auto& [socket, source] : sockets_) source->invalidate();
    sockets_.clear();
    socketInterest_.clear();
    for (const auto& [socket, what] : interests) watchSocket(socket, what);
    if (auto loop = loop_.lock()) {
        for (const auto& timer : {timer_, idleTimer_})
            if (timer && timer->isValid())
                for (const auto& mode : modes_) loop->addTimer(timer, mode);
    }
}

CURL* URLTransferMulti::takeHandle() {
    if (spareHandles_.empty()) return curl_easy_init();
    CURL* easy = spareHandles_.back();
    spareHandles_.pop_back();
    return easy;
}

void URLTransferMulti::returnHandle(CURL* easy) {
    if (!easy) return;
    constexpr std::size_t kSpareHandles = 8;
    if (spareHandles_.size() >= kSpareHandles) {
        discardHandle(easy);
        return;
    }
    resetHandle(easy);
    spareHandles_.push_back(easy);
}

void URLTransferMulti::resetHandle(CURL* easy) {
    // The library's reset loses (and so leaks) the cookie file list; a null
    // cookie file frees it, and leaves the shared jar's cookies alone.
    curl_easy_setopt(easy, CURLOPT_COOKIEFILE, nullptr);
    curl_easy_setopt(easy, CURLOPT_SHARE, nullptr);
    curl_easy_reset(easy);
}

void URLTransferMulti::discardHandle(CURL* easy) {
    curl_easy_setopt(easy, CURLOPT_COOKIEFILE, nullptr);
    curl_easy_setopt(easy, CURLOPT_SHARE, nullptr);
    curl_easy_cleanup(easy);
}

void URLTransferMulti::addTransfer(CURL* easy, const std::shared_ptr<URLTransferClient>& client) {
    transfers_[easy] = client;
    ++depth_;
    curl_multi_add_handle(multi_, easy);
    --depth_;
    // Adding asks for an immediate timeout: take the first steps now rather
    // than on the next turn of the loop.
    if (depth_ == 0) act(CURL_SOCKET_TIMEOUT, 0);
}

void URLTransferMulti::removeTransfer(CURL* easy) {
    if (transfers_.erase(easy) == 0) return;
    curl_multi_remove_handle(multi_, easy);
}

void URLTransferMulti::deliverAfterAction(const std::shared_ptr<URLTransferClient>& client) {
    deliveries_.push_back(client);
}

int URLTransferMulti::onSocket(CURL*, curl_socket_t socket, int what, void* self, void*) {
    static_cast<URLTransferMulti*>(self)->watchSocket(socket, what);
    return 0;
}

int URLTransferMulti::onTimer(CURLM*, long timeoutMs, void* self) {
    static_cast<URLTransferMulti*>(self)->scheduleTimeout(timeoutMs);
    return 0;
}

void URLTransferMulti::watchSocket(curl_socket_t socket, int what) {
    auto found = sockets_.find(socket);
    if (what == CURL_POLL_REMOVE) {
        if (found != sockets_.end()) {
            found->second->invalidate();
            sockets_.erase(found);
        }
        socketInterest_.erase(socket);
        return;
    }
    socketInterest_[socket] = what;
    if (found != sockets_.end()) {
        found->second->setInterest(interestFor(what));
        return;
    }
    auto loop = loop_.lock();
    if (!loop) return;
    std::weak_ptr<URLTransferMulti> weak = weak_from_this();
    sockets_[socket] = loop->addFileDescriptor(
        socket, interestFor(what),
        [weak, socket](unsigned events) {
            auto self = weak.lock();
            if (!self) return;
            int flags = 0;
            if (events & RunLoopFileSource::Read) flags |= CURL_CSELECT_IN;
            if (events & RunLoopFileSource::Write) flags |= CURL_CSELECT_OUT;
            if (events & RunLoopFileSource::Error) flags |= CURL_CSELECT_ERR;
            self->act(socket, flags);
        },
        modes_);
}

void URLTransferMulti::scheduleTimeout(long timeoutMs) {
    // "No timeout": a timer still pending fires once for nothing, which is
    // cheaper than taking it down and making a new one for the next transfer.
    if (timeoutMs < 0) return;
    auto loop = loop_.lock();
    if (!loop) return;
    std::weak_ptr<URLTransferMulti> weak = weak_from_this();
    if (timeoutMs == 0) {
        // Due at once: act() runs it as soon as the library returns, or the
        // next turn of the loop does.
        timeoutDue_ = true;
        if (depth_ == 0 && !kickPosted_) {
            kickPosted_ = true;
            loop->performBlock(
                [weak] {
                    auto self = weak.lock();
                    if (!self) return;
                    self->kickPosted_ = false;
                    if (self->timeoutDue_) self->act(CURL_SOCKET_TIMEOUT, 0);
                },
                modes_);
        }
        return;
    }
    double seconds = static_cast<double>(timeoutMs) / 1000.0;
    if (timer_ && timer_->isValid()) {
        timer_->setFireDate(NSDate::dateWithTimeIntervalSinceNow(seconds));
        return;
    }
    timer_ = NSTimer::timerWithTimeInterval(seconds, false, [weak](const std::shared_ptr<NSTimer>& fired) {
        auto self = weak.lock();
        if (!self) return;
        // This timer is done once its block returns; the library may ask for
        // a new timeout from inside act(), which must then make a new timer.
        if (self->timer_ == fired) self->timer_.reset();
        self->act(CURL_SOCKET_TIMEOUT, 0);
    });
    for (const auto& mode : modes_) loop->addTimer(timer_, mode);
}

void URLTransferMulti::act(curl_socket_t socket, int events) {
    auto keepAlive = shared_from_this();
    int running = 0;
    // A timeout due at once is run in the same pass, a few times at most.
    for (int round = 0; round < 8; ++round) {
        timeoutDue_ = false;
        ++depth_;
        curl_multi_socket_action(multi_, socket, events, &running);
        --depth_;
        if (!timeoutDue_) break;
        socket = CURL_SOCKET_TIMEOUT;
        events = 0;
    }
    collectFinished();
    while (!deliveries_.empty()) {
        std::vector<std::weak_ptr<URLTransferClient>> due;
        due.swap(deliveries_);
        for (const auto& weak : due)
            if (auto client = weak.lock()) client->deliverPending();
    }
    if (timeoutDue_ && !kickPosted_) scheduleTimeout(0);
}

void URLTransferMulti::collectFinished() {
    std::vector<std::pair<CURL*, CURLcode>> finished;
    int pending = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_, &pending))
        if (message->msg == CURLMSG_DONE) finished.emplace_back(message->easy_handle, message->data.result);
    for (const auto& [easy, result] : finished) {
        // A client told earlier may have removed (and even reused) this handle.
        auto found = transfers_.find(easy);
        if (found == transfers_.end()) continue;
        auto client = found->second.lock();
        if (!client) {
            removeTransfer(easy);
            continue;
        }
        client->transferDidComplete(easy, result);
    }
}

void URLTransferMulti::watchIdle(const std::shared_ptr<URLTransferClient>& client) {
    idleWatch_[client.get()] = client;
    scheduleIdleCheck(client->idleDeadline());
}

void URLTransferMulti::unwatchIdle(const URLTransferClient* client) { idleWatch_.erase(client); }

void URLTransferMulti::scheduleIdleCheck(double deadline) {
    // One timer serves every client: it is moved only when a deadline comes
    // earlier than the next check.
    if (idleTimer_ && idleTimer_->isValid() && idleCheckAt_ <= deadline) return;
    auto loop = loop_.lock();
    if (!loop) return;
    idleCheckAt_ = deadline;
    double seconds = std::max(0.0, deadline - MonotonicClock::now());
    if (idleTimer_ && idleTimer_->isValid()) {
        idleTimer_->setFireDate(NSDate::dateWithTimeIntervalSinceNow(seconds));
        return;
    }
    std::weak_ptr<URLTransferMulti> weak = weak_from_this();
    idleTimer_ = NSTimer::timerWithTimeInterval(seconds, false, [weak](const std::shared_ptr<NSTimer>& fired) {
        auto self = weak.lock();
        if (!self) return;
        if (self->idleTimer_ == fired) self->idleTimer_.reset();
        self->checkIdle();
    });
    for (const auto& mode : modes_) loop->addTimer(idleTimer_, mode);
}

void URLTransferMulti::checkIdle() {
    double now = MonotonicClock::now();
    std::vector<std::shared_ptr<URLTransferClient>> expired;
    double next = std::numeric_limits<double>::infinity();
    for (auto it = idleWatch_.begin(); it != idleWatch_.end();) {
        auto client = it->second.lock();
        if (!client) {
            it = idleWatch_.erase(it);
            continue;
        }
        double deadline = client->idleDeadline();
        if (deadline <= now) {
            expired.push_back(client);
            it = idleWatch_.erase(it);
        } else {
            next = std::min(next, deadline);
            ++it;
        }
    }
    if (next != std::numeric_limits<double>::infinity()) scheduleIdleCheck(next);
    for (const auto& client : expired) client->idleTimeoutPassed();
}
