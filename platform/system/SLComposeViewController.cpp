/*
 * Answers false for every service's availability, and the factory always returns nullptr, so
 * instances come only from subclasses through the protected constructor. The instance methods just
 * collect the initial text, images and URLs they are given.
 */
#include "platform/system/SLComposeViewController.h"

bool SLComposeViewController::isAvailableForServiceType(const std::string&) { return false; }

std::shared_ptr<SLComposeViewController> SLComposeViewController::composeViewControllerForServiceType(const std::string&) {
    return nullptr;
}

bool SLComposeViewController::setInitialText(std::string text) {
    initialText_ = std::move(text);
    return true;
}

bool SLComposeViewController::addImage(std::shared_ptr<UIImage> image) {
    // A null image is refused with false. Text, URL removal and image removal always report true.
    if (!image) return false;
    images_.push_back(std::move(image));
    return true;
}

bool SLComposeViewController::removeAllImages() {
    images_.clear();
    return true;
}

bool SLComposeViewController::addURL(std::shared_ptr<NSURL> url) {
    if (!url) return false;
    urls_.push_back(std::move(url));
    return true;
}

bool SLComposeViewController::removeAllURLs() {
    urls_.clear();
    return true;
}
