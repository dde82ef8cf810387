#include "screens/QDMessageChecker.h"

std::shared_ptr<QDMessageChecker> QDMessageChecker::sharedInstance() {
    static const auto instance = std::make_shared<QDMessageChecker>();
    return instance;
}

void QDMessageChecker::startChecking() {}

void QDMessageChecker::errorOccurred() {}
