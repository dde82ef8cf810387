/*
 * Keeps the single registered presenter in a heap slot that is never freed, and replaces or reads
 * it under one mutex; sharedPresenter returns nullptr until one is set.
 */
#include "social/SNAlertPresenter.h"

#include <mutex>

namespace {

std::mutex presenterMutex;
std::shared_ptr<SNAlertPresenter>& presenterSlot() {
    static auto* slot = new std::shared_ptr<SNAlertPresenter>();
    return *slot;
}

}  // namespace

void SNAlertPresenter::setSharedPresenter(std::shared_ptr<SNAlertPresenter> presenter) {
    std::lock_guard<std::mutex> lock(presenterMutex);
    presenterSlot() = std::move(presenter);
}

std::shared_ptr<SNAlertPresenter> SNAlertPresenter::sharedPresenter() {
    std::lock_guard<std::mutex> lock(presenterMutex);
    return presenterSlot();
}
