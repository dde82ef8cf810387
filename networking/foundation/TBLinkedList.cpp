/*
 * A doubly linked list of non-null objects. Each node is owned by the previous node's next_ (the
 * first by head_), while prev_ and tail_ are raw back pointers. owner_ marks which list a node
 * currently belongs to, which lets unlink ignore stale nodes. Locations refer to nodes weakly.
 * modificationNumber_ increases on every change so that const_iterator can detect mutation, while
 * the enumerator keeps the list alive only until it runs out. Archives register under
 * "TBLinkedList" and store a count with the objects.
 */
#include "networking/foundation/TBLinkedList.h"

#include <fmt/format.h>

#include <functional>

#include "platform/foundation/NSCoder.h"
#include "platform/foundation/NSError.h"
#include "platform/foundation/NSException.h"
#include "platform/foundation/Value.h"

std::shared_ptr<TBLinkedListNode> TBLinkedListNode::prev() const {
    // prev_ is raw; turning it back into a shared_ptr relies on the previous node still being
    // owned by a shared_ptr.
    return prev_ ? std::static_pointer_cast<TBLinkedListNode>(prev_->shared_from_this()) : nullptr;
}

bool TBLinkedListLocation::isEqual(const NSObject& other) const {
    auto location = dynamic_cast<const TBLinkedListLocation*>(&other);
    // The owner_before tests in both directions compare control blocks, so two locations are equal
    // exactly when they name the same node, even after that node is gone.
    return location && !node_.owner_before(location->node_) && !location->node_.owner_before(node_);
}

std::size_t TBLinkedListLocation::hash() const {
    return std::hash<const void*>()(identity_);
}

TBLinkedListEnumerator::TBLinkedListEnumerator(std::shared_ptr<const TBLinkedList> list,
                                               std::shared_ptr<TBLinkedListNode> head)
    : list_(std::move(list)), next_(std::move(head)) {
    // An enumerator that starts empty drops its hold on the list at once.
    if (!next_) list_.reset();
}

NSObjectPtr TBLinkedListEnumerator::nextObject() {
    if (!next_) return nullptr;
    NSObjectPtr object = next_->object();
    next_ = next_->next();
    // The hold on the list is released after the last object, and every later call returns
    // nullptr.
    if (!next_) list_.reset();
    return object;
}

namespace {

const NSCodingRegistration kCodingRegistration("TBLinkedList", [](NSCoder& decoder) -> NSObjectPtr {
    return TBLinkedList::initWithCoder(decoder);
});

}  // namespace

std::shared_ptr<TBLinkedList> TBLinkedList::linkedList() {
    return std::make_shared<TBLinkedList>(Token{});
}

std::shared_ptr<TBLinkedList> TBLinkedList::linkedListWithArray(const std::vector<NSObjectPtr>& objects) {
    auto list = linkedList();
    list->addObjectsFromArray(objects);
    return list;
}

TBLinkedList::~TBLinkedList() {
    // Unlinking one by one keeps a long chain from being destroyed recursively.
    removeAllObjects();
}

std::shared_ptr<TBLinkedListLocation> TBLinkedList::addObject(NSObjectPtr object) {
    // A null object is refused with nullptr; initWithCoder relies on this.
    if (!object) return nullptr;
    auto node = std::make_shared<TBLinkedListNode>(TBLinkedListNode::Token{}, std::move(object));
    // owner_ ties the node to this list; unlink checks it before touching count_ or links.
    node->owner_ = this;
    if (tail_) {
        node->prev_ = tail_;
        tail_->next_ = node;
    } else {
        head_ = node;
    }
    tail_ = node.get();
    ++count_;
    ++modificationNumber_;
    return TBLinkedListLocation::locationWithNode(node);
}

void TBLinkedList::addObjectsFromArray(const std::vector<NSObjectPtr>& objects) {
    for (const auto& object : objects) addObject(object);
}

NSObjectPtr TBLinkedList::firstObject() const {
    return head_ ? head_->object() : nullptr;
}

NSObjectPtr TBLinkedList::lastObject() const {
    return tail_ ? tail_->object() : nullptr;
}

std::shared_ptr<TBLinkedListNode> TBLinkedList::tail() const {
    return tail_ ? std::static_pointer_cast<TBLinkedListNode>(tail_->shared_from_this()) : nullptr;
}

std::vector<NSObjectPtr> TBLinkedList::allObjects() const {
    std::vector<NSObjectPtr> objects;
    objects.reserve(count_);
    for (auto node = head_.get(); node; node = node->next_.get()) objects.push_back(node->object_);
    return objects;
}

bool TBLinkedList::containsObject(const NSObjectPtr& object) const {
    return locationOfObject(object) != nullptr;
}

std::shared_ptr<TBLinkedListLocation> TBLinkedList::locationOfObject(const NSObjectPtr& object) const {
    if (!object) return nullptr;
    // Matching is by pointer identity, and the first match from the head wins.
    for (auto node = head_; node; node = node->next_)
        if (node->object_ == object) return TBLinkedListLocation::locationWithNode(node);
    return nullptr;
}

NSObjectPtr TBLinkedList::objectAtLocation(const std::shared_ptr<TBLinkedListLocation>& location) const {
    if (!location) return nullptr;
    auto node = location->node();
    return node ? node->object() : nullptr;
}

void TBLinkedList::unlink(std::shared_ptr<TBLinkedListNode> node) {
    // A node another list owns, or one already unlinked (kept alive by an
    // iterator or enumerator), must not touch this list's count or links.
    if (!node || node->owner_ != this) return;
    // Unlinking B from A–B–C sets A's next_ to C and C's prev_ to A. Unlinking the head or the
    // tail moves head_ or tail_ instead.
    if (node->prev_)
        node->prev_->next_ = node->next_;
    else
        head_ = node->next_;
    if (node->next_)
        node->next_->prev_ = node->prev_;
    else
        tail_ = node->prev_;
    // Clearing the links keeps a node that a location or iterator still holds from keeping its old
    // neighbours alive. Clearing owner_ turns a second unlink of the same node into a no-op.
    node->next_.reset();
    node->prev_ = nullptr;
    node->owner_ = nullptr;
    --count_;
    ++modificationNumber_;
}

void TBLinkedList::removeObjectAtLocation(const std::shared_ptr<TBLinkedListLocation>& location) {
    if (location) unlink(location->node());
}

void TBLinkedList::removeObject(const NSObjectPtr& object) {
    removeObjectAtLocation(locationOfObject(object));
}

void TBLinkedList::removeFirstObject() {
    unlink(head_);
}

void TBLinkedList::removeLastObject() {
    // tail_ is raw, so tail() supplies the shared_ptr that unlink takes.
    unlink(tail());
}

void TBLinkedList::removeAllObjects() {
    // Each node's next_ is moved out before that node is released, so every node dies with no
    // successor attached and destruction stays flat however long the chain is.
    auto node = std::move(head_);
    while (node) {
        auto next = std::move(node->next_);
        node->prev_ = nullptr;
        node->owner_ = nullptr;
        node = std::move(next);
    }
    tail_ = nullptr;
    count_ = 0;
    ++modificationNumber_;
}

std::shared_ptr<TBLinkedListEnumerator> TBLinkedList::objectEnumerator() const {
    return std::make_shared<TBLinkedListEnumerator>(sharedFromThis<TBLinkedList>(), head_);
}

std::shared_ptr<TBLinkedList> TBLinkedList::copy() const {
    auto list = linkedList();
    // The copy is shallow: both lists hold the same objects.
    for (auto node = head_.get(); node; node = node->next_.get()) list->addObject(node->object_);
    return list;
}

std::string TBLinkedList::description() const {
    Value objects = Value::array();
    for (auto node = head_.get(); node; node = node->next_.get()) objects.append(Value(node->object_));
    return objects.description();
}

void TBLinkedList::encodeWithCoder(NSCoder& coder) const {
    coder.encodeInt64(count_, "count");
    Value objects = Value::array();
    for (auto node = head_.get(); node; node = node->next_.get()) objects.append(Value(node->object_));
    coder.encodeObject(objects, "objects");
}

std::shared_ptr<TBLinkedList> TBLinkedList::initWithCoder(NSCoder& decoder) {
    auto list = linkedList();
    const Value objects = decoder.decodeObjectForKey("objects");
    const int64_t count = decoder.decodeInt64ForKey("count");
    // The stored count must match the array's length. For example, a count of 3 with 2 objects
    // fails.
    bool whole = objects.isArray() && static_cast<int64_t>(objects.count()) == count;
    // A null element stops the loop, because addObject returns nullptr for it.
    for (std::size_t i = 0; whole && i < objects.count(); ++i) whole = list->addObject(objects[i].object()) != nullptr;
    // Any mismatch reports a read-corrupt error through the decoder and yields no list, never a
    // partial one.
    if (!whole) {
        decoder.failWithError(NSError::errorWithDomain(
            NSCocoaErrorDomain, NSCoderReadCorruptError,
            Value::dictionary({{NSDebugDescriptionErrorKey, "linked list archive does not hold its count of objects"}})));
        return nullptr;
    }
    return list;
}

// The modification number is taken when the iterator is made, so any later add or remove makes its
// next dereference or increment raise.
TBLinkedList::const_iterator::const_iterator(const TBLinkedList* list, std::shared_ptr<TBLinkedListNode> node)
    : list_(list), node_(std::move(node)), startModificationNumber_(list->modificationNumber_) {}

void TBLinkedList::const_iterator::checkForMutation() const {
    // The message uses the base NSObject description instead of the list's own description, which
    // walks every node.
    if (list_->modificationNumber_ != startModificationNumber_)
        NSException::raise(NSGenericException,
                           fmt::format("*** Collection {} was mutated while being enumerated.",
                                       list_->NSObject::description()));
}

const NSObjectPtr& TBLinkedList::const_iterator::operator*() const {
    checkForMutation();
    return node_->object_;
}

TBLinkedList::const_iterator& TBLinkedList::const_iterator::operator++() {
    checkForMutation();
    node_ = node_->next_;
    return *this;
}
