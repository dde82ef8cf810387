#pragma once
// The logged-in user's own tags, observable under "userTags". The list is
// emptied silently and fetched again after every login or logout, accepted
// favourite ("PostFavorited") and accepted tag change ("PostTagsChanged");
// without a login nothing is fetched. Dropping stale replies, threading and
// failure reporting are those of QDUserStringListStore.

#include <memory>
#include <string>
#include <vector>

#include "common/QDUserStringListStore.h"

class QDUserTags final : public QDUserStringListStore {
public:
    // The application's store, made (and fetching) on first use.
    static std::shared_ptr<QDUserTags> sharedInstance();
    // A new store: an empty list, its observers in place, then a fetch.
    static std::shared_ptr<QDUserTags> create();

    std::vector<std::string> userTags() const { return list(); }
    // Announced to observers of "userTags".
    void setUserTags(std::vector<std::string> userTags) { setList(std::move(userTags)); }
    // Asks the server for the list when someone is logged in.
    void fetchUserTags() { fetchList(); }

    QDUserTags() : QDUserStringListStore("userTags") {}

private:
    void requestList(Strings success, Failure failure) override;
};
