#pragma once
// TBActions: a registry of tap, detail and navigation actions attached to
// single objects or to whole classes. An object resolves to its own record
// when it has one, else to the record of the nearest registered class it is
// an instance of (the candidate that derives from every other candidate).
// A class resolution is remembered, as a record or as "no actions", so a
// class that resolved before an ancestor got actions keeps its answer until
// actions are attached to that class itself.
//
// Objects are keyed by hash(), so objects equal by hash share one record;
// attached objects are held strongly, the target weakly. Main thread only.
//
// Classes are described by TBActionsClass::of<T>(), which carries what the
// registry needs to compare classes (instance and subclass tests).

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <typeindex>

#include "networking/foundation/TBObjectActions.h"
#include "platform/foundation/NSObject.h"

class TBActionsClass {
public:
    template <class T>
    static TBActionsClass of() {
        return TBActionsClass(typeid(T), &throwPointer<T>, &catchesPointer<T>, &isInstance<T>);
    }
    std::type_index type() const { return type_; }
    // True for the class itself and every class deriving from `other`.
    bool isSubclassOfClass(const TBActionsClass& other) const { return other.catches_(throw_); }
    bool isInstance(const NSObject& object) const { return isInstance_(object); }

private:
    using Thrower = void (*)();
    TBActionsClass(const std::type_info& type, Thrower thrower, bool (*catches)(Thrower),
                   bool (*instance)(const NSObject&))
        : type_(type), throw_(thrower), catches_(catches), isInstance_(instance) {}

    // A thrown T* is caught as U* exactly when U is T or a public base of T:
    // the one relation between two classes that C++ answers at run time.
    template <class T>
    static void throwPointer() {
        throw static_cast<T*>(nullptr);
    }
    template <class T>
    static bool catchesPointer(Thrower thrower) {
        try {
            thrower();
        } catch (T*) {
            return true;
        } catch (...) {
        }
        return false;
    }
    template <class T>
    static bool isInstance(const NSObject& object) {
        return dynamic_cast<const T*>(&object) != nullptr;
    }

    std::type_index type_;
    Thrower throw_;
    bool (*catches_)(Thrower);
    bool (*isInstance_)(const NSObject&);
};

class TBActions : public NSObject {
public:
    using Action = TBObjectActions::Action;

    explicit TBActions(const std::shared_ptr<NSObject>& target = nullptr) : target_(target) {}

    // Each returns the object.
    std::shared_ptr<NSObject> attachToObjectTapBlock(const std::shared_ptr<NSObject>& object, Action block);
    std::shared_ptr<NSObject> attachToObjectDetailBlock(const std::shared_ptr<NSObject>& object, Action block);
    std::shared_ptr<NSObject> attachToObjectNavigationBlock(const std::shared_ptr<NSObject>& object, Action block);
    std::shared_ptr<NSObject> attachToObjectTapSelector(const std::shared_ptr<NSObject>& object, std::string selector);
    std::shared_ptr<NSObject> attachToObjectDetailSelector(const std::shared_ptr<NSObject>& object, std::string selector);
    std::shared_ptr<NSObject> attachToObjectNavigationSelector(const std::shared_ptr<NSObject>& object,
                                                               std::string selector);

    void attachToClassTapBlock(const TBActionsClass& aClass, Action block);
    void attachToClassDetailBlock(const TBActionsClass& aClass, Action block);
    void attachToClassNavigationBlock(const TBActionsClass& aClass, Action block);
    void attachToClassTapSelector(const TBActionsClass& aClass, std::string selector);
    void attachToClassDetailSelector(const TBActionsClass& aClass, std::string selector);
    void attachToClassNavigationSelector(const TBActionsClass& aClass, std::string selector);

    // The records, made when missing.
    std::shared_ptr<TBObjectActions> actionForObject(const std::shared_ptr<NSObject>& object);
    std::shared_ptr<TBObjectActions> actionForClass(const TBActionsClass& aClass);
    // The object's own record, else its class's resolution; nullptr for none.
    std::shared_ptr<TBObjectActions> actionForObjectOrClassOfObject(const std::shared_ptr<NSObject>& object);
    bool isObjectActionable(const std::shared_ptr<NSObject>& object);

    std::shared_ptr<NSObject> target() const { return target_.lock(); }
    const std::map<std::size_t, std::shared_ptr<TBObjectActions>>& objectMap() const { return objectMap_; }
    const std::set<std::shared_ptr<NSObject>>& objectSet() const { return objectSet_; }

private:
    // A class entry: its record, or none for a class remembered as having no
    // actions. Entries stored by a resolution of an object's class have no
    // class description and so never act as a candidate ancestor.
    struct ClassEntry {
        std::optional<TBActionsClass> description;
        std::shared_ptr<TBObjectActions> actions;
    };

    static std::size_t keyForObject(const NSObject& object) { return object.hash(); }
    // The nearest registered class among those `matches` accepts, remembered under `key`.
    std::shared_ptr<TBObjectActions> resolve(std::type_index key, const std::function<bool(const TBActionsClass&)>& matches);
    std::shared_ptr<TBObjectActions> attachedObjectRecord(const std::shared_ptr<NSObject>& object);

    std::weak_ptr<NSObject> target_;
    std::map<std::size_t, std::shared_ptr<TBObjectActions>> objectMap_;
    std::set<std::shared_ptr<NSObject>> objectSet_;
    std::map<std::type_index, ClassEntry> classMap_;
};
