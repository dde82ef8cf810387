/*
 * Tests the managed object context against the catalogue model. Most tests use an SQLite file in a
 * fresh temporary folder, and some use an in-memory store. Each test builds a CatalogueStack,
 * often fills it through seed, and checks results with fetch requests built by request and read
 * back as names. The cases cover saving and reopening, defaults, sorting with limits, store
 * against in-memory predicates, unsaved changes, rollback, change tracking, links and delete
 * rules, validation, open errors, merging saves, threads, object identity and the order of change
 * lists.
 */
#include "platform/coredata/NSManagedObjectContext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/coredata/CoreDataErrors.h"
#include "platform/foundation/NSException.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "tests/platform/coredata/CatalogueModel.h"
#include "tests/support/TemporaryHome.h"

namespace {

std::vector<std::string> names(const std::optional<std::vector<NSManagedObjectPtr>>& objects) {
    std::vector<std::string> result;
    // A failed fetch becomes a single marker name, so a comparison with an expected list fails
    // with a readable value instead of dereferencing an empty optional.
    if (!objects) return {"<fetch failed>"};
    for (const auto& object : *objects) result.push_back(object->valueForKey("Name").stringValue());
    return result;
}

// A null predicate fetches every object of the entity, and an empty sort leaves the order to the
// context.
std::shared_ptr<NSFetchRequest> request(const std::string& entity, std::shared_ptr<NSPredicate> predicate = nullptr,
                                        std::vector<NSSortDescriptorPtr> sort = {}) {
    auto fetch = NSFetchRequest::fetchRequestWithEntityName(entity);
    fetch->setPredicate(std::move(predicate));
    fetch->setSortDescriptors(std::move(sort));
    return fetch;
}

NSSortDescriptorPtr byName(bool ascending = true) { return NSSortDescriptor::sortDescriptorWithKey("Name", ascending); }

class NSManagedObjectContextTest : public ::testing::Test {
protected:
    TemporaryHome home;
    // Declared after home, so home is built first and its folder exists when this member is
    // initialised.
    std::string path = home.path() + "/catalogue.db";

    // Five saved services; "Delta" has no rating and no favourite.
    void seed(CatalogueStack& stack) {
        // A rating or order of -1 means leave it unset. Delta gets neither a Rating nor a
        // favourite, and the other four get both.
        const std::array<std::tuple<const char*, const char*, bool, double, int>, 5> rows{{
            {"Echo", "echo", true, 4.5, 5},
            {"alpha", "alpha", false, 1.0, 2},
            {"Charlie", "charlie", true, 3.0, 1},
            {"Bravo", "bravo", false, 2.0, 4},
            {"Delta", "delta", true, -1, -1},
        }};
        for (const auto& [name, code, sharing, rating, order] : rows) {
            auto service = stack.addService(name, code, sharing);
            if (rating >= 0) service->setValue(rating, "Rating");
            if (order >= 0) stack.addFavourite(service, order);
        }
        std::shared_ptr<NSError> error;
        ASSERT_TRUE(stack.context->save(&error)) << (error ? error->description() : "");
    }
};

}  // namespace

TEST_F(NSManagedObjectContextTest, SavedObjectsSurviveReopeningTheStoreFile) {
    const NSDate added(123456.5);
    {
        CatalogueStack stack(path);
        ASSERT_TRUE(stack.opened()) << stack.error->description();
        auto service = stack.addService("Mail", "mail", true);
        // The data starts with a zero byte and is five bytes long, so reading it back checks that
        // embedded zeros survive the store.
        service->setValue(NSData::fromString(std::string("\0icon", 5)), "Image");
        service->setValue(added, "Added");
        service->setValue(2.25, "Rating");
        stack.addFavourite(service, 7);
        // Added before the save, so it is stored; the one added after the save is lost when the
        // stack goes out of scope.
        stack.addService("Unsaved", "later");
        ASSERT_TRUE(stack.context->save());
        stack.addService("Never saved", "gone");
    }
    CatalogueStack reopened(path);
    ASSERT_TRUE(reopened.opened());
    auto services = reopened.context->executeFetchRequest(*request("Service", nullptr, {byName()}));
    ASSERT_EQ(names(services), (std::vector<std::string>{"Mail", "Unsaved"}));
    auto mail = services->front();
    EXPECT_EQ(mail->valueForKey("Image"), Value(NSData::fromString(std::string("\0icon", 5))));
    EXPECT_EQ(mail->valueForKey("Added"), Value(added));
    EXPECT_EQ(mail->valueForKey("Rating"), Value(2.25));
    EXPECT_TRUE(mail->valueForKey("SupportsImageSharing").isBoolean());
    EXPECT_EQ(mail->valueForKeyPath("FavouriteItem.UserOrder"), Value(7));
    // Both sides of the link are rebuilt on reopen, so going to the favourite and back reaches the
    // same object.
    EXPECT_EQ(mail->objectForKey("FavouriteItem")->objectForKey("ParentService"), mail);
}

TEST_F(NSManagedObjectContextTest, NewObjectsStartWithTheModelDefaults) {
    CatalogueStack stack;
    auto service = NSEntityDescription::insertNewObjectForEntityForName("Service", stack.context);
    EXPECT_EQ(service->valueForKey("Code"), Value("SerivceCode"));
    EXPECT_EQ(service->valueForKey("Name"), Value("ServiceName"));
    // Image has no default in the model, so it starts null.
    EXPECT_TRUE(service->valueForKey("Image").isNull());
    EXPECT_TRUE(service->objectID()->isTemporaryID());
    ASSERT_TRUE(stack.context->save());
    EXPECT_FALSE(service->objectID()->isTemporaryID());
    // The save replaces the temporary ID with a store ID. The first service saved into an empty
    // store gets p1.
    EXPECT_EQ(service->objectID()->URIPath(), "/Service/p1");
}

TEST_F(NSManagedObjectContextTest, SortLimitAndOffsetAgreeInStoreAndWithUnsavedChanges) {
    struct Row {
        const char* name;
        std::vector<NSSortDescriptorPtr> sort;
        std::size_t limit, offset;
        std::vector<std::string> expected;
    };
    // Names are compared as bytes, so lowercase alpha follows every capitalised name. In the
    // Rating row, Delta has no rating and sorts first, then alpha at 1.0, cut at the limit of 2.
    // An offset of 3 skips Bravo, Charlie and Delta, leaving Echo and alpha, and an offset of 9
    // passes all five and gives nothing. With two keys, sharing services come first and then go by
    // name, giving Charlie, Delta, Echo. A limit of 0 means no limit.
    const std::array<Row, 6> rows{{
        {"by name, bytes order capitals first", {byName()}, 0, 0, {"Bravo", "Charlie", "Delta", "Echo", "alpha"}},
        {"by name descending", {byName(false)}, 0, 0, {"alpha", "Echo", "Delta", "Charlie", "Bravo"}},
        {"oldest rating first, missing first", {NSSortDescriptor::sortDescriptorWithKey("Rating", true)}, 2, 0,
         {"Delta", "alpha"}},
        {"limit with offset", {byName()}, 2, 3, {"Echo", "alpha"}},
        {"offset past the end", {byName()}, 0, 9, {}},
        {"two keys", {NSSortDescriptor::sortDescriptorWithKey("SupportsImageSharing", false), byName()}, 3, 0,
         {"Charlie", "Delta", "Echo"}},
    }};
    CatalogueStack stack(path);
    seed(stack);
    // Each row runs twice, once answered by the store and once with an unsaved insertion pending,
    // and both answers must equal the same expected list.
    for (bool pending : {false, true}) {
        // An unrelated unsaved object makes the context answer in memory.
        std::shared_ptr<NSManagedObject> extra;
        if (pending) extra = NSEntityDescription::insertNewObjectForEntityForName("Favourite", stack.context);
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(row.name) + (pending ? " (with unsaved changes)" : ""));
            auto fetch = request("Service", nullptr, row.sort);
            fetch->setFetchLimit(row.limit);
            fetch->setFetchOffset(row.offset);
            EXPECT_EQ(names(stack.context->executeFetchRequest(*fetch)), row.expected);
        }
        // Deleting the unsaved Favourite takes it back, so the next pass starts without changes.
        if (extra) stack.context->deleteObject(extra);
    }
}

TEST_F(NSManagedObjectContextTest, StoreAnswersAgreeWithEvaluatingEveryObject) {
    struct Row {
        const char* name;
        const char* entity;
        const char* format;
        std::vector<Value> arguments;
    };
    CatalogueStack stack(path);
    seed(stack);
    // Charlie is fetched first so that the object-link row has a stored object to compare against.
    auto charlie = stack.context->executeFetchRequest(
        *request("Service", NSPredicate::predicateWithFormat("Code == %@", {"charlie"})))->front();
    // These rows test where a store query and in-memory evaluation may differ: a missing Rating in
    // comparisons, NOT around such comparisons, paths through the link, comparison with an object,
    // text against a number, case-insensitive prefixes and a constant on the left. %K arguments
    // are key names, and %@ and %d arguments are values.
    const std::array<Row, 14> rows{{
        {"equal text", "Service", "%K == %@", {"Code", "bravo"}},
        {"boolean", "Service", "SupportsImageSharing == 1 AND IsBlackListed == 0", {}},
        {"missing rating equal to nil", "Service", "Rating == nil", {}},
        {"missing rating not equal", "Service", "Rating != 2", {}},
        {"not of a comparison with a missing value", "Service", "NOT (Rating > 2)", {}},
        {"not of a conjunction", "Service", "NOT (Rating > 2 AND SupportsImageSharing == 1)", {}},
        {"or", "Service", "Rating <= 1 OR Code == %@", {"echo"}},
        {"through a link", "Favourite", "%K.%K == %d", {"ParentService", "SupportsImageSharing", 1}},
        {"not through a link", "Favourite", "NOT (ParentService.Rating > 2)", {}},
        {"link to an object", "Favourite", "%K == %@", {"ParentService", Value(charlie)}},
        {"link is nil", "Service", "FavouriteItem == nil", {}},
        {"text compared with a number is false", "Service", "Code == 1", {}},
        {"string operator", "Service", "Name BEGINSWITH[c] %@", {"a"}},
        {"constant on the left", "Favourite", "3 < UserOrder", {}},
    }};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto predicate = NSPredicate::predicateWithFormat(row.format, row.arguments);
        auto all = stack.context->executeFetchRequest(*request(row.entity));
        ASSERT_TRUE(all);
        std::vector<NSManagedObjectPtr> expected;
        // The expected answer comes from evaluating the predicate on each object of an unfiltered
        // fetch, in that fetch's order.
        for (const auto& object : *all)
            if (predicate->evaluateWithObject(object)) expected.push_back(object);
        auto fetched = stack.context->executeFetchRequest(*request(row.entity, predicate));
        ASSERT_TRUE(fetched);
        // Equal vectors need the same objects in the same order. Both fetches run in one context,
        // which returns the same object for the same stored row.
        EXPECT_EQ(*fetched, expected);
        // The count has to apply the predicate as well, and must match the filtered fetch.
        EXPECT_EQ(stack.context->countForFetchRequest(*request(row.entity, predicate)), expected.size());
    }
}

TEST_F(NSManagedObjectContextTest, FetchesSeeUnsavedInsertionsChangesAndDeletions) {
    CatalogueStack stack(path);
    seed(stack);
    auto byCode = [&](const char* code) {
        return stack.context->executeFetchRequest(*request("Service", NSPredicate::predicateWithFormat("Code == %@", {code})))
            ->front();
    };
    stack.context->deleteObject(byCode("echo"));
    byCode("bravo")->setValue("Zulu", "Name");
    // alpha was seeded without sharing, so this sets the stored value again and alpha stays out of
    // the sharing results.
    byCode("alpha")->setValue(false, "SupportsImageSharing");
    stack.addService("Foxtrot", "foxtrot", true);
    auto sharing = NSPredicate::predicateWithFormat("SupportsImageSharing == 1");
    // The sharing services were Echo, Charlie and Delta. Echo is deleted and the new Foxtrot
    // shares, giving Charlie, Delta, Foxtrot.
    EXPECT_EQ(names(stack.context->executeFetchRequest(*request("Service", sharing, {byName()}))),
              (std::vector<std::string>{"Charlie", "Delta", "Foxtrot"}));
    EXPECT_EQ(names(stack.context->executeFetchRequest(*request("Service", nullptr, {byName()}))),
              (std::vector<std::string>{"Charlie", "Delta", "Foxtrot", "Zulu", "alpha"}));
    // Five seeded, one deleted and one inserted still leaves five.
    EXPECT_EQ(stack.context->countForFetchRequest(*request("Service")), 5u);
    // The deleted service took its favourite with it.
    EXPECT_EQ(stack.context->countForFetchRequest(*request("Favourite")), 3u);

    // Another context sees only what was saved.
    auto other = stack.newContext();
    // Before the save, the other context counts the five stored services with Echo still among
    // them and Foxtrot absent.
    EXPECT_EQ(other->countForFetchRequest(*request("Service")), 5u);
    ASSERT_TRUE(stack.context->save());
    EXPECT_EQ(names(other->executeFetchRequest(*request("Service", sharing, {byName()}))),
              (std::vector<std::string>{"Charlie", "Delta", "Foxtrot"}));
}

TEST_F(NSManagedObjectContextTest, RollbackReturnsToTheLastSavedState) {
    CatalogueStack stack(path);
    seed(stack);
    auto all = stack.context->executeFetchRequest(*request("Service", nullptr, {byName()}));
    // Sorted by name, index 0 is Bravo and index 1 is Charlie.
    auto bravo = all->at(0);
    auto charlie = all->at(1);
    // Kept so that the test can check that rollback restores the link on both sides.
    auto favourite = charlie->objectForKey("FavouriteItem");
    bravo->setValue("Changed", "Name");
    stack.context->deleteObject(charlie);
    auto added = stack.addService("New", "new");
    ASSERT_TRUE(stack.context->hasChanges());

    stack.context->rollback();
    EXPECT_FALSE(stack.context->hasChanges());
    EXPECT_EQ(bravo->valueForKey("Name"), Value("Bravo"));
    EXPECT_FALSE(charlie->isDeleted());
    EXPECT_EQ(charlie->objectForKey("FavouriteItem"), favourite);
    EXPECT_EQ(favourite->objectForKey("ParentService"), charlie);
    // The unsaved insertion is discarded entirely, so its object belongs to no context.
    EXPECT_EQ(added->managedObjectContext(), nullptr);
    EXPECT_EQ(stack.context->countForFetchRequest(*request("Service")), 5u);
}

TEST_F(NSManagedObjectContextTest, OnlyRealDifferencesCountAsChanges) {
    CatalogueStack stack(path);
    seed(stack);
    // The first service by name is Bravo, stored with a Rating of 2.0.
    auto service = stack.context->executeFetchRequest(*request("Service", nullptr, {byName()}))->front();
    service->setValue("Bravo", "Name");
    // Integer 2 equals the stored 2.0, so neither of these sets counts as a change.
    service->setValue(2, "Rating");  // the stored 2.0, as a number
    EXPECT_FALSE(stack.context->hasChanges());
    EXPECT_TRUE(stack.context->updatedObjects().empty());
    service->setValue("Other", "Name");
    EXPECT_TRUE(service->isUpdated());
    // Only the key whose value really differs is listed.
    EXPECT_EQ(service->changedValues(), Value::dictionary({{"Name", "Other"}}));
    service->setValue("Bravo", "Name");
    // Setting the stored value back clears the change again.
    EXPECT_FALSE(stack.context->hasChanges());
}

TEST_F(NSManagedObjectContextTest, LinksKeepTheirInverseAndClearWhatTheyReplace) {
    CatalogueStack stack;
    auto mail = stack.addService("Mail", "mail");
    auto print = stack.addService("Print", "print");
    auto first = stack.addFavourite(mail, 1);
    EXPECT_EQ(mail->objectForKey("FavouriteItem"), first);

    // FavouriteItem is to-one, so linking a second favourite unlinks the first, whose
    // ParentService becomes null.
    auto second = stack.addFavourite(mail, 2);  // takes mail's one favourite slot
    EXPECT_EQ(mail->objectForKey("FavouriteItem"), second);
    EXPECT_EQ(first->objectForKey("ParentService"), nullptr);

    // Moving the link to print clears mail's side and fills print's side through the inverse.
    second->setValue(Value(print), "ParentService");
    EXPECT_EQ(mail->objectForKey("FavouriteItem"), nullptr);
    EXPECT_EQ(print->objectForKey("FavouriteItem"), second);
    first->setValue(1, "UserOrder");
    // first is saved with no parent, so the link itself is not required.
    ASSERT_TRUE(stack.context->save());
    EXPECT_EQ(print->valueForKeyPath("FavouriteItem.UserOrder"), Value(2));
}

TEST_F(NSManagedObjectContextTest, DeleteRulesCascadeAndNullify) {
    CatalogueStack stack(path);
    seed(stack);
    auto services = stack.context->executeFetchRequest(*request("Service", nullptr, {byName()}));
    auto bravo = services->at(0);
    auto charlie = services->at(1);
    auto charliesFavourite = charlie->objectForKey("FavouriteItem");

    stack.context->deleteObject(bravo);                                // cascade: its favourite goes
    stack.context->deleteObject(charliesFavourite);                    // nullify: the service stays
    // Nullify clears Charlie's side at once, before any save.
    EXPECT_EQ(charlie->objectForKey("FavouriteItem"), nullptr);
    ASSERT_TRUE(stack.context->save());

    CatalogueStack reopened(path);
    EXPECT_EQ(names(reopened.context->executeFetchRequest(*request("Service", nullptr, {byName()}))),
              (std::vector<std::string>{"Charlie", "Delta", "Echo", "alpha"}));
    // The four seeded favourites lose Bravo's by cascade and Charlie's by direct deletion, leaving
    // two, so Charlie and Delta now have none.
    EXPECT_EQ(reopened.context->countForFetchRequest(*request("Favourite")), 2u);
    EXPECT_EQ(reopened.context->countForFetchRequest(
                  *request("Service", NSPredicate::predicateWithFormat("FavouriteItem == nil"))),
              2u);
}

TEST_F(NSManagedObjectContextTest, SaveRefusesAMissingRequiredValueAndWritesNothing) {
    CatalogueStack stack(path);
    stack.addService("Kept back", "kept");
    // The new Favourite gets no UserOrder, which the model declares required.
    auto favourite = NSEntityDescription::insertNewObjectForEntityForName("Favourite", stack.context);
    std::shared_ptr<NSError> error;
    EXPECT_FALSE(stack.context->save(&error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), NSValidationMissingMandatoryPropertyError);
    EXPECT_EQ(error->userInfo()[NSValidationKeyErrorKey], Value("UserOrder"));
    // A new context reads only the store, and even the valid service is absent, so the failed save
    // wrote nothing.
    EXPECT_EQ(stack.newContext()->countForFetchRequest(*request("Service")), 0u);

    favourite->setValue(1, "UserOrder");
    EXPECT_TRUE(stack.context->save());
    // With the value set, both objects are saved together, which stores one service.
    EXPECT_EQ(stack.newContext()->countForFetchRequest(*request("Service")), 1u);
}

TEST_F(NSManagedObjectContextTest, MisuseRaises) {
    CatalogueStack stack;
    auto service = stack.addService("Mail", "mail");
    // Each call breaks a model rule and must raise: a number for text, text for a boolean, an
    // unknown key, a Service where a Favourite belongs, and an unknown entity.
    EXPECT_THROW(service->setValue(5, "Name"), NSException);
    EXPECT_THROW(service->setValue("yes", "IsBlackListed"), NSException);
    EXPECT_THROW(service->valueForKey("Colour"), NSException);
    EXPECT_THROW(service->setValue(Value(service), "FavouriteItem"), NSException);
    EXPECT_THROW(NSEntityDescription::insertNewObjectForEntityForName("Nothing", stack.context), NSException);
    CatalogueStack other;
    auto foreign = other.addService("Other", "other");
    auto favourite = stack.addFavourite(service, 1);
    // Linking objects from different contexts, here on separate stores, also raises.
    EXPECT_THROW(favourite->setValue(Value(foreign), "ParentService"), NSException);
}

TEST_F(NSManagedObjectContextTest, StoresThatCannotBeOpenedReportAnError) {
    {
        CatalogueStack made(path);
        ASSERT_TRUE(made.opened());
    }
    auto otherModel = makeCatalogueModel();
    // Entity 1 is Favourite, the second given to setEntities. The extra attribute changes the
    // model's shape, so the stored file no longer matches it.
    otherModel->entities()[1]->addProperty(NSAttributeDescription::attributeWithName("Extra", NSStringAttributeType));
    CatalogueStack otherShape(path, otherModel);
    EXPECT_FALSE(otherShape.opened());
    ASSERT_TRUE(otherShape.error);
    EXPECT_EQ(otherShape.error->code(), NSPersistentStoreIncompatibleVersionHashError);

    // A file that exists but holds only text.
    std::ofstream(home.path() + "/garbage.db") << "this is not a database file, not at all, not even a little";
    CatalogueStack garbage(home.path() + "/garbage.db");
    EXPECT_FALSE(garbage.opened());
    EXPECT_TRUE(garbage.error);

    // The parent folders are never created, so the store file cannot be made.
    CatalogueStack missingFolder(home.path() + "/no/such/folder/store.db");
    EXPECT_FALSE(missingFolder.opened());
    ASSERT_TRUE(missingFolder.error);
    EXPECT_EQ(missingFolder.error->domain(), NSCocoaErrorDomain);

    // Without a store, fetches fail and a save with changes fails, both as errors.
    std::shared_ptr<NSError> error;
    // With no store added, the fetch returns an empty optional and fills error.
    EXPECT_FALSE(missingFolder.context->executeFetchRequest(*request("Service"), &error));
    EXPECT_TRUE(error);
    missingFolder.addService("x", "x");
    EXPECT_FALSE(missingFolder.context->save(&error));
}

TEST_F(NSManagedObjectContextTest, MergeBringsInTheSavesOfAnotherContext) {
    CatalogueStack stack(path);
    seed(stack);
    auto mine = stack.context->executeFetchRequest(*request("Service", nullptr, {byName()}));
    // Sorted by name, Bravo, Charlie and Delta are at indices 0, 1 and 2 in both contexts.
    auto bravo = mine->at(0), charlie = mine->at(1);
    charlie->setValue(9.5, "Rating");  // a local change that must survive the merge

    // A second context on the same coordinator makes the saves that are merged into the main
    // context.
    auto updater = stack.newContext();
    auto theirs = updater->executeFetchRequest(*request("Service", nullptr, {byName()}));
    theirs->at(0)->setValue(true, "IsBlackListed");
    theirs->at(1)->setValue("Charles", "Name");
    updater->deleteObject(theirs->at(2));  // Delta
    auto added = NSEntityDescription::insertNewObjectForEntityForName("Service", updater);
    added->setValue("Foxtrot", "Name");
    auto delta = mine->at(2);
    int notifications = 0;
    // Only saves from updater are observed. The handler checks the lists in the notification and
    // merges them into the main context while the save is being posted.
    auto observer = NSNotificationCenter::defaultCenter()->addObserverForName(
        NSManagedObjectContextDidSaveNotification, updater, nullptr, [&](const NSNotification& notification) {
            ++notifications;
            // The save lists one inserted object (Foxtrot), two updated objects (Bravo and
            // Charlie) and one deleted object (Delta).
            EXPECT_EQ(notification.userInfo()[NSInsertedObjectsKey], Value::array({Value(added)}));
            EXPECT_EQ(notification.userInfo()[NSUpdatedObjectsKey].count(), 2u);
            EXPECT_EQ(notification.userInfo()[NSDeletedObjectsKey].count(), 1u);
            stack.context->mergeChangesFromContextDidSaveNotification(notification);
        });
    ASSERT_TRUE(updater->save());
    // A second save with nothing changed posts no notification, so the handler ran once.
    ASSERT_TRUE(updater->save());  // nothing changed: no second notification
    EXPECT_EQ(notifications, 1);

    EXPECT_EQ(bravo->valueForKey("IsBlackListed"), Value(true));
    EXPECT_EQ(charlie->valueForKey("Name"), Value("Charles"));
    // The merge takes Name from the other context and keeps the main context's unsaved Rating on
    // Charlie.
    EXPECT_EQ(charlie->valueForKey("Rating"), Value(9.5));
    // Delta, deleted in the other context, is also removed from this one.
    EXPECT_EQ(delta->managedObjectContext(), nullptr);
    ASSERT_TRUE(stack.context->save());
    CatalogueStack reopened(path);
    auto stored = reopened.context->executeFetchRequest(*request("Service", nullptr, {byName()}));
    // After the save and reopen, Delta is gone, Foxtrot is present and Charlie is stored as
    // Charles.
    EXPECT_EQ(names(stored), (std::vector<std::string>{"Bravo", "Charles", "Echo", "Foxtrot", "alpha"}));
    EXPECT_EQ(stored->at(1)->valueForKey("Rating"), Value(9.5));
}

TEST_F(NSManagedObjectContextTest, ContextsOnSeveralThreadsShareOneCoordinator) {
    CatalogueStack stack(path);
    constexpr int kThreads = 4, kObjects = 50;
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    // Each thread makes its own context on the shared coordinator.
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            auto context = stack.newContext();
            for (int i = 0; i < kObjects; ++i) {
                auto service = NSEntityDescription::insertNewObjectForEntityForName("Service", context);
                service->setValue("s" + std::to_string(t) + "-" + std::to_string(i), "Name");
                // i % 10 == 9 saves at i = 9, 19, 29, 39 and 49, so the last save covers all 50
                // objects of the thread.
                if (i % 10 == 9 && !context->save()) ++failures;
                // The count includes at least the object just inserted, so a zero counts as a
                // failure.
                if (!context->countForFetchRequest(*request("Service"))) ++failures;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures, 0);
    // 4 threads times 50 objects gives 200 stored services.
    EXPECT_EQ(stack.newContext()->countForFetchRequest(*request("Service")), std::size_t(kThreads * kObjects));
}

TEST_F(NSManagedObjectContextTest, OneStoredObjectIsOneObjectPerContext) {
    CatalogueStack stack(path);
    seed(stack);
    auto first = stack.context->executeFetchRequest(*request("Service", nullptr, {byName()}));
    auto again = stack.context->executeFetchRequest(*request("Service", nullptr, {byName()}));
    // Repeated fetches in one context return the same objects, not copies.
    EXPECT_EQ(first, again);
    EXPECT_EQ(stack.context->objectWithID(first->front()->objectID()), first->front());
    auto other = stack.newContext()->objectWithID(first->front()->objectID());
    ASSERT_TRUE(other);
    // Another context gets its own object for the same row, with an equal ID.
    EXPECT_NE(other, first->front());
    EXPECT_TRUE(other->objectID()->isEqual(*first->front()->objectID()));
}

// A refresh changes and deletes every object of a large catalogue: the lists
// of changes find each object at once and keep the order objects joined them,
// through repeated changes, changes undone, deletions, re-reads and unsaved
// insertions taken back.
TEST_F(NSManagedObjectContextTest, ListsOfChangesKeepTheirOrderWithManyObjects) {
    constexpr std::size_t kStored = 3000, kInserted = 1000;
    CatalogueStack stack;
    // Adding 10000 gives every name five digits, so byte order by name is also numeric order.
    for (std::size_t i = 0; i < kStored; ++i) stack.addService("s" + std::to_string(10000 + i), "c");
    ASSERT_TRUE(stack.context->save());
    auto stored = stack.context->executeFetchRequest(*request("Service", nullptr, {byName()}));
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->size(), kStored);

    // Changed in a scattered order, some twice, some set back as stored.
    std::vector<NSManagedObjectPtr> changeOrder;
    // 7 shares no factor with 3000, so i * 7 % 3000 visits each object exactly once in a scattered
    // order: i = 1 gives 7 and i = 429 gives 3.
    for (std::size_t i = 0; i < kStored; ++i) changeOrder.push_back(stored->at(i * 7 % kStored));
    for (const auto& object : changeOrder) object->setValue(1.0, "Rating");
    // Even positions change a second time, which must not move them in the updated list.
    for (std::size_t i = 0; i < kStored; i += 2) changeOrder[i]->setValue(2.0, "Rating");
    std::vector<NSManagedObjectPtr> setBack, reread, deleteOrder;
    for (std::size_t i = 0; i < kStored; ++i) {
        // Positions with i % 5 == 1 are set back, positions with i % 5 == 2 are reread, and of the
        // rest those with i % 3 == 0 are deleted. That is 3 of every 15 positions, 600 in all.
        if (i % 5 == 1) setBack.push_back(changeOrder[i]);
        else if (i % 5 == 2) reread.push_back(changeOrder[i]);
        else if (i % 3 == 0) deleteOrder.push_back(changeOrder[i]);
    }
    // Rating was never stored, so an empty Value restores the stored state and these objects drop
    // out of the updated list.
    for (const auto& object : setBack) object->setValue(Value(), "Rating");
    // Refreshing with false rereads the object and drops its unsaved changes.
    for (const auto& object : reread) stack.context->refreshObject(object, false);
    // Deleting in reverse checks that deletedObjects follows the order of the delete calls, not
    // the order of the changes.
    std::reverse(deleteOrder.begin(), deleteOrder.end());
    for (const auto& object : deleteOrder) stack.context->deleteObject(object);

    std::vector<NSManagedObjectPtr> inserted, kept;
    for (std::size_t i = 0; i < kInserted; ++i) inserted.push_back(stack.addService("n" + std::to_string(i), "n"));
    for (std::size_t i = 0; i < kInserted; ++i) {
        // Every fourth new object, 250 in all, is deleted before any save. It leaves the inserted
        // list without joining the deleted list, and 750 stay.
        if (i % 4 == 3) stack.context->deleteObject(inserted[i]);
        else kept.push_back(inserted[i]);
    }
    // An unsaved object is found by its temporary ID until it is taken back.
    EXPECT_EQ(stack.context->objectWithID(inserted[0]->objectID()), inserted[0]);
    // An insertion that has been taken back is no longer found by its ID.
    EXPECT_EQ(stack.context->objectWithID(inserted[3]->objectID()), nullptr);

    std::vector<NSManagedObjectPtr> updated;
    // The expected updated list keeps first-change order, filtered to objects that are still
    // changed and not deleted.
    for (const auto& object : changeOrder) {
        if (!object->isDeleted() && object->isUpdated()) updated.push_back(object);
    }
    ASSERT_FALSE(updated.empty());
    EXPECT_EQ(stack.context->updatedObjects(), updated);
    EXPECT_EQ(stack.context->deletedObjects(), deleteOrder);
    EXPECT_EQ(stack.context->insertedObjects(), kept);

    Value saved;
    auto observer = NSNotificationCenter::defaultCenter()->addObserverForName(
        NSManagedObjectContextDidSaveNotification, stack.context, nullptr,
        [&](const NSNotification& notification) { saved = notification.userInfo(); });
    ASSERT_TRUE(stack.context->save());
    auto listed = [](const std::vector<NSManagedObjectPtr>& objects) {
        Value array = Value::array();
        for (const auto& object : objects) array.append(Value(object));
        return array;
    };
    EXPECT_EQ(saved[NSUpdatedObjectsKey], listed(updated));
    EXPECT_EQ(saved[NSDeletedObjectsKey], listed(deleteOrder));
    EXPECT_EQ(saved[NSInsertedObjectsKey], listed(kept));
    EXPECT_FALSE(stack.context->hasChanges());
    // 3000 stored minus 600 deleted plus 750 kept leaves 3150.
    EXPECT_EQ(stack.newContext()->countForFetchRequest(*request("Service")), kStored - deleteOrder.size() + kept.size());
}
