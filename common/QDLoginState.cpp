#include "common/QDLoginState.h"

#include <mutex>

namespace {

std::mutex sourceLock;
std::function<QDLoginState()>& source() {
    // Never destroyed: any thread may still ask for the login while the process exits.
    static auto* registered = new std::function<QDLoginState()>;
    return *registered;
}

}  // namespace

QDLoginState QDLoginState::current() {
    std::function<QDLoginState()> ask;
    {
        std::lock_guard guard(sourceLock);
        ask = source();
    }
    return ask ? ask() : QDLoginState{};
}

void QDLoginState::setSource(std::function<QDLoginState()> newSource) {
    std::lock_guard guard(sourceLock);
    source() = std::move(newSource);
}
