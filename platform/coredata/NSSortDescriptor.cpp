/*
 * Makes shared sort descriptors and compares two managed objects by the value at the key path,
 * negating the result for descending order.
 */
#include "platform/coredata/NSSortDescriptor.h"

#include "platform/coredata/NSManagedObject.h"
#include "platform/coredata/NSPredicate.h"

std::shared_ptr<NSSortDescriptor> NSSortDescriptor::sortDescriptorWithKey(std::string key, bool ascending) {
    return std::make_shared<NSSortDescriptor>(std::move(key), ascending);
}

int NSSortDescriptor::compareObject(const NSManagedObject& a, const NSManagedObject& b) const {
    int order = NSCompareValues(a.valueForKeyPath(key_), b.valueForKeyPath(key_));
    return ascending_ ? order : -order;
}
