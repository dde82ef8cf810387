/*
 * Guards the consumer key and secret with one mutex so each accessor reads or writes a whole
 * string; the description reads only the key, through its locked getter.
 */
#include "sharing/OAConsumer.h"

std::string OAConsumer::key() const {
    std::lock_guard lock(mutex_);
    return key_;
}

void OAConsumer::setKey(std::string key) {
    std::lock_guard lock(mutex_);
    key_ = std::move(key);
}

std::string OAConsumer::secret() const {
    std::lock_guard lock(mutex_);
    return secret_;
}

void OAConsumer::setSecret(std::string secret) {
    std::lock_guard lock(mutex_);
    secret_ = std::move(secret);
}

std::string OAConsumer::description() const { return "<OAConsumer key=" + key() + ">"; }
