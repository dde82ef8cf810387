#pragma once
// Key-value observation with blocks: any object can have a block called when
// one or more of its key paths change, under an identifier that later ends
// the observation. Registrations are kept by the observed object (an
// associated value) and end when it is destroyed, without touching it; a
// block may remove its own registration (BXObserver.h has the threading).
// Registering again under an identifier in use ends the earlier one.
// All functions are safe from any thread.

#include <string>
#include <vector>

#include "networking/blocks/BXObserver.h"

struct NSObjectBlockObservation {
    // A fresh identifier each; one key path or several; without change details.
    static std::string addObserverForKeyPath(NSObject& object, const std::string& keyPath,
                                             BXObserver::ObjectTask task);
    static std::string addObserverForKeyPaths(NSObject& object, const std::vector<std::string>& keyPaths,
                                              BXObserver::KeyPathTask task);
    // With the change as `options` fill it.
    static std::string addObserverForKeyPath(NSObject& object, const std::string& keyPath,
                                             NSKeyValueObservingOptions options, BXObserver::ChangeTask task);
    static std::string addObserverForKeyPaths(NSObject& object, const std::vector<std::string>& keyPaths,
                                              NSKeyValueObservingOptions options, BXObserver::KeyPathChangeTask task);
    // The same under the caller's identifier.
    static void addObserverForKeyPath(NSObject& object, const std::string& keyPath, const std::string& identifier,
                                      NSKeyValueObservingOptions options, BXObserver::ChangeTask task);
    static void addObserverForKeyPaths(NSObject& object, const std::vector<std::string>& keyPaths,
                                       const std::string& identifier, NSKeyValueObservingOptions options,
                                       BXObserver::KeyPathChangeTask task);

    // Stops one key path of one registration (the registration ends with its last one).
    static void removeObserverForKeyPath(NSObject& object, const std::string& keyPath, const std::string& identifier);
    static void removeObserversWithIdentifier(NSObject& object, const std::string& identifier);
    static void removeAllBlockObservers(NSObject& object);

    // The identifiers of the object's live registrations.
    static std::vector<std::string> observerIdentifiers(const NSObject& object);
};
