/*
 * Stores actions in two maps. objectMap_ holds per-object records keyed by hash, and classMap_
 * holds per-class entries keyed by type. attach calls on an object also put it in objectSet_,
 * which isObjectActionable checks first. Lookups for an object try its own record, then resolve
 * its dynamic type among the registered classes, and the answer is remembered in classMap_.
 * Attaching to a class reuses that class's registered entry, or replaces a remembered one, so
 * later lookups for exactly that type see the new record.
 */
#include "networking/foundation/TBActions.h"

#include <vector>

std::shared_ptr<TBObjectActions> TBActions::actionForObject(const std::shared_ptr<NSObject>& object) {
    if (!object) return nullptr;
    // operator[] inserts an empty slot on the first lookup, which is then filled, so repeated
    // calls for objects with the same hash return one shared record.
    auto& record = objectMap_[keyForObject(*object)];
    if (!record) record = std::make_shared<TBObjectActions>();
    return record;
}

std::shared_ptr<TBObjectActions> TBActions::attachedObjectRecord(const std::shared_ptr<NSObject>& object) {
    if (!object) return nullptr;
    // Only attaching puts the object in objectSet_. A record made through actionForObject alone
    // does not make isObjectActionable true.
    objectSet_.insert(object);
    return actionForObject(object);
}

std::shared_ptr<TBObjectActions> TBActions::actionForClass(const TBActionsClass& aClass) {
    ClassEntry& entry = classMap_[aClass.type()];
    // A class that was only remembered from a resolution (to "no actions" or
    // to an ancestor's record) gets a record of its own: attaching to it must
    // never change what its ancestor's instances do.
    if (!entry.description) entry.actions = std::make_shared<TBObjectActions>();
    // Setting the description is what turns the entry into a registered class that resolve can
    // offer as a candidate.
    entry.description = aClass;
    return entry.actions;
}

std::shared_ptr<TBObjectActions> TBActions::resolve(std::type_index key,
                                                    const std::function<bool(const TBActionsClass&)>& matches) {
    // An exact hit, whether a registered class or a remembered resolution, is returned without
    // scanning. A remembered "no actions" entry returns nullptr here.
    if (auto found = classMap_.find(key); found != classMap_.end()) return found->second.actions;

    std::vector<const ClassEntry*> candidates;
    // Only registered classes that the object is an instance of become candidates.
    for (const auto& [type, entry] : classMap_)
        if (entry.description && matches(*entry.description)) candidates.push_back(&entry);
    const ClassEntry* nearest = nullptr;
    // isSubclassOfClass is true for a class and itself, so a lone candidate wins at once. For
    // example, with A and B registered, B deriving from A, and an object of type C deriving from
    // B, B derives from both A and B, so B is nearest. If no candidate derives from all the
    // others, no class is chosen.
    for (const ClassEntry* candidate : candidates) {
        bool derivesFromAll = true;
        for (const ClassEntry* other : candidates)
            derivesFromAll = derivesFromAll && candidate->description->isSubclassOfClass(*other->description);
        if (derivesFromAll) {
            nearest = candidate;
            break;
        }
    }
    // The remembered entry has no description, so it never acts as a candidate for other types. It
    // shares the chosen record, so later attaches to that ancestor show through.
    ClassEntry remembered;
    if (nearest) remembered.actions = nearest->actions;
    classMap_.emplace(key, remembered);
    return remembered.actions;
}

std::shared_ptr<TBObjectActions> TBActions::actionForObjectOrClassOfObject(const std::shared_ptr<NSObject>& object) {
    if (!object) return nullptr;
    // The object's own record takes precedence over any class record.
    if (auto found = objectMap_.find(keyForObject(*object)); found != objectMap_.end()) return found->second;
    const NSObject& instance = *object;
    return resolve(std::type_index(typeid(instance)),
                   [&instance](const TBActionsClass& aClass) { return aClass.isInstance(instance); });
}

bool TBActions::isObjectActionable(const std::shared_ptr<NSObject>& object) {
    if (!object) return false;
    // An attached object counts as actionable without any class lookup. Otherwise the lookup both
    // answers and remembers the object's class.
    if (objectSet_.count(object)) return true;
    const NSObject& instance = *object;
    return resolve(std::type_index(typeid(instance)),
                   [&instance](const TBActionsClass& aClass) { return aClass.isInstance(instance); }) != nullptr;
}

// A null object attaches nothing and is returned as it came in.
#define TB_ATTACH_TO_OBJECT(name, member, type)                                                              \
    std::shared_ptr<NSObject> TBActions::name(const std::shared_ptr<NSObject>& object, type value) {         \
        if (auto record = attachedObjectRecord(object)) record->member = std::move(value);                    \
        return object;                                                                                        \
    }
TB_ATTACH_TO_OBJECT(attachToObjectTapBlock, tapAction, Action)
TB_ATTACH_TO_OBJECT(attachToObjectDetailBlock, detailAction, Action)
TB_ATTACH_TO_OBJECT(attachToObjectNavigationBlock, navigateAction, Action)
TB_ATTACH_TO_OBJECT(attachToObjectTapSelector, tapSelector, std::string)
TB_ATTACH_TO_OBJECT(attachToObjectDetailSelector, detailSelector, std::string)
TB_ATTACH_TO_OBJECT(attachToObjectNavigationSelector, navigateSelector, std::string)
#undef TB_ATTACH_TO_OBJECT

#define TB_ATTACH_TO_CLASS(name, member, type) \
    void TBActions::name(const TBActionsClass& aClass, type value) { actionForClass(aClass)->member = std::move(value); }
TB_ATTACH_TO_CLASS(attachToClassTapBlock, tapAction, Action)
TB_ATTACH_TO_CLASS(attachToClassDetailBlock, detailAction, Action)
TB_ATTACH_TO_CLASS(attachToClassNavigationBlock, navigateAction, Action)
TB_ATTACH_TO_CLASS(attachToClassTapSelector, tapSelector, std::string)
TB_ATTACH_TO_CLASS(attachToClassDetailSelector, detailSelector, std::string)
TB_ATTACH_TO_CLASS(attachToClassNavigationSelector, navigateSelector, std::string)
#undef TB_ATTACH_TO_CLASS
