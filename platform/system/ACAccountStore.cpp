/*
 * Gives ACAccountStore nothing to offer: lookups answer nullptr or an empty list. The two requests
 * post a failure to a global queue, with an NSError in ACErrorDomain that carries a localized
 * description.
 */
#include "platform/system/ACAccountStore.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NSError.h"

namespace {

std::shared_ptr<NSError> accountsError(long code, const std::string& description) {
    return NSError::errorWithDomain(ACErrorDomain, code, Value::dictionary({{NSLocalizedDescriptionKey, Value(description)}}));
}

}  // namespace

std::shared_ptr<ACAccountType> ACAccountStore::accountTypeWithAccountTypeIdentifier(const std::string&) const {
    return nullptr;
}

std::vector<std::shared_ptr<ACAccount>> ACAccountStore::accountsWithAccountType(const std::shared_ptr<ACAccountType>&) const {
    return {};
}

void ACAccountStore::requestAccessToAccountsWithType(const std::shared_ptr<ACAccountType>&, const Value&,
                                                     AccessCompletion completion) const {
    if (!completion) return;
    // The completion is moved into the block and runs later on a global queue, never before the
    // request returns; a null completion posts nothing.
    dispatch_async(dispatch_get_global_queue(0, 0), [completion = std::move(completion)] {
        completion(false, accountsError(ACErrorAccountTypeInvalid, "This device keeps no accounts of that type."));
    });
}

void ACAccountStore::renewCredentialsForAccount(const std::shared_ptr<ACAccount>&, RenewCompletion completion) const {
    if (!completion) return;
    dispatch_async(dispatch_get_global_queue(0, 0), [completion = std::move(completion)] {
        completion(ACAccountCredentialRenewResultFailed,
                   accountsError(ACErrorAccountNotFound, "This device keeps no such account."));
    });
}
