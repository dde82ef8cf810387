#pragma once
// Turns predicates and sort descriptors into SQL for the SQLite store, when
// the store can answer them exactly as evaluating them in memory would.
// nullopt means "evaluate in memory instead": string operators, options,
// comparisons of a key path with a value of another kind, and the forms
// whose handling of missing values SQL would change.

#include <optional>
#include <string>
#include <vector>

#include "platform/coredata/NSPredicate.h"
#include "platform/coredata/NSSortDescriptor.h"
#include "platform/coredata/SQLiteStore.h"

// The WHERE clause and its bindings (an empty clause for no predicate).
std::optional<StoreQuery> storeQueryForPredicate(const NSPredicate* predicate, const NSEntityDescription& entity);
// The ORDER BY list ("" for none); only plain attribute keys translate.
std::optional<std::string> storeOrderForSortDescriptors(const std::vector<NSSortDescriptorPtr>& descriptors,
                                                        const NSEntityDescription& entity);
