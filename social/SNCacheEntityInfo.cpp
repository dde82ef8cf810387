/*
 * Stamps an entry's access time with now and flags it for writing.
 */
#include "social/SNCacheEntityInfo.h"

#include "platform/foundation/NSDate.h"

void SNCacheEntityInfo::registerAccess() {
    accessTime_ = NSDate::now().timeIntervalSinceReferenceDate();
    dirty_ = true;
}
