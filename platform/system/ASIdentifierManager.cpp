#include "platform/system/ASIdentifierManager.h"

std::shared_ptr<ASIdentifierManager> ASIdentifierManager::sharedManager() {
    static const auto manager = std::make_shared<ASIdentifierManager>();
    return manager;
}
