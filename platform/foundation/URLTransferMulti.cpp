#include "platform/foundation/URLTransferMulti.h"

#include <algorithm>
#include <mutex>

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
std::vector<Registration> registry;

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
    modes_.push_back(NSRunLoopCommonModes);
}

URLTransferMulti::~URLTransferMulti() {
    for (auto& [socket, source] : sockets_) source->invalidate();
    if (timer_) timer_->invalidate();
    curl_multi_cleanup(multi_);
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
    if (timer_ && timer_->isValid()) {
        if (auto loop = loop_.lock())
            for (const auto& mode : modes_) loop->addTimer(timer_, mode);
    }
}

void URLTransferMulti::addTransfer(CURL* easy) { curl_multi_add_handle(multi_, easy); }

void URLTransferMulti::removeTransfer(CURL* easy) { curl_multi_remove_handle(multi_, easy); }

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
    if (timeoutMs < 0) {
        if (timer_) timer_->invalidate();
        timer_.reset();
        return;
    }
    double seconds = static_cast<double>(timeoutMs) / 1000.0;
    if (timer_ && timer_->isValid()) {
        timer_->setFireDate(NSDate::dateWithTimeIntervalSinceNow(seconds));
        return;
    }
    auto loop = loop_.lock();
    if (!loop) return;
    std::weak_ptr<URLTransferMulti> weak = weak_from_this();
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
    ++depth_;
    curl_multi_socket_action(multi_, socket, events, &running);
    --depth_;
    collectFinished();
}

void URLTransferMulti::collectFinished() {
    int pending = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_, &pending)) {
        if (message->msg != CURLMSG_DONE) continue;
        CURL* easy = message->easy_handle;
        CURLcode result = message->data.result;
        URLTransferClient* client = nullptr;
        curl_easy_getinfo(easy, CURLINFO_PRIVATE, &client);
        if (client) {
            client->transferDidComplete(easy, result);
        } else {
            curl_multi_remove_handle(multi_, easy);
        }
    }
}
