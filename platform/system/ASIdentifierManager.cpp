#include "platform/system/ASIdentifierManager.h"

#include "platform/foundation/ProcessLifetime.h"

std::shared_ptr<ASIdentifierManager> ASIdentifierManager::sharedManager() {
    // Never destroyed: any thread may ask for it, also while the process exits.
    static const ProcessLifetime<std::shared_ptr<ASIdentifierManager>> manager(std::make_shared<ASIdentifierManager>());
    return *manager;
}
