#pragma once
// TBLinkedList: a doubly linked list of objects with constant-time append and
// constant-time removal through the location handle that addObject returns.
//
// Objects are compared by identity, never by isEqual. The list owns its nodes
// and each node its object; a location refers to its node weakly and reads as
// empty once the node is gone. A location only ever removes a node of the list
// it came from, so a stale or foreign location does nothing.
// Iterating (range-for or the enumerator) hands out every object once, head to
// tail; changing the list while a range-for runs raises NSGenericException.
// A list archives its count and its objects in order (the objects must be
// archivable themselves) under the class name "TBLinkedList".
// No locking: a list belongs to one thread at a time.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/NSCoding.h"
#include "platform/foundation/NSObject.h"

class TBLinkedList;

class TBLinkedListNode final : public NSObject {
    friend class TBLinkedList;
    struct Token {};

public:
    TBLinkedListNode(Token, NSObjectPtr object) : object_(std::move(object)) {}

    const NSObjectPtr& object() const { return object_; }
    std::shared_ptr<TBLinkedListNode> prev() const;
    const std::shared_ptr<TBLinkedListNode>& next() const { return next_; }

private:
    NSObjectPtr object_;
    std::shared_ptr<TBLinkedListNode> next_;
    // Back links are plain pointers: the forward chain owns every node.
    TBLinkedListNode* prev_ = nullptr;
    // The list the node is linked into; null once unlinked.
    const TBLinkedList* owner_ = nullptr;
};

class TBLinkedListLocation final : public NSObject {
public:
    explicit TBLinkedListLocation(const std::shared_ptr<TBLinkedListNode>& node)
        : node_(node), identity_(node.get()) {}
    static std::shared_ptr<TBLinkedListLocation> locationWithNode(const std::shared_ptr<TBLinkedListNode>& node) {
        return std::make_shared<TBLinkedListLocation>(node);
    }

    // The node, or nullptr once it has been destroyed.
    std::shared_ptr<TBLinkedListNode> node() const { return node_.lock(); }
    // Equal when the other object is a location on the very same node.
    bool isEqual(const NSObject& other) const override;
    std::size_t hash() const override;

private:
    std::weak_ptr<TBLinkedListNode> node_;
    // Only for hashing: the address may be reused once the node is gone.
    const void* identity_ = nullptr;
};

// Hands out the objects from the head; once exhausted it lets go of the list.
class TBLinkedListEnumerator final : public NSObject {
public:
    TBLinkedListEnumerator(std::shared_ptr<const TBLinkedList> list, std::shared_ptr<TBLinkedListNode> head);
    // The next object, or nullptr at the end.
    NSObjectPtr nextObject();

private:
    std::shared_ptr<const TBLinkedList> list_;
    std::shared_ptr<TBLinkedListNode> next_;
};

class TBLinkedList final : public NSObject, public NSCoding {
    struct Token {};

public:
    explicit TBLinkedList(Token) {}
    ~TBLinkedList() override;

    static std::shared_ptr<TBLinkedList> linkedList();
    static std::shared_ptr<TBLinkedList> linkedListWithArray(const std::vector<NSObjectPtr>& objects);

    // Appends at the tail; a null object is refused (nothing added, nullptr returned).
    std::shared_ptr<TBLinkedListLocation> addObject(NSObjectPtr object);
    void addObjectsFromArray(const std::vector<NSObjectPtr>& objects);

    NSObjectPtr firstObject() const;
    NSObjectPtr lastObject() const;
    std::vector<NSObjectPtr> allObjects() const;
    bool containsObject(const NSObjectPtr& object) const;
    // The location of the first node from the head holding this very object.
    std::shared_ptr<TBLinkedListLocation> locationOfObject(const NSObjectPtr& object) const;
    NSObjectPtr objectAtLocation(const std::shared_ptr<TBLinkedListLocation>& location) const;

    // Does nothing for a null location, one whose node is gone, or one of another list.
    void removeObjectAtLocation(const std::shared_ptr<TBLinkedListLocation>& location);
    // Removes the occurrence nearest the head only.
    void removeObject(const NSObjectPtr& object);
    void removeFirstObject();
    void removeLastObject();
    void removeAllObjects();

    std::shared_ptr<TBLinkedListEnumerator> objectEnumerator() const;

    std::uint32_t count() const { return count_; }
    const std::shared_ptr<TBLinkedListNode>& head() const { return head_; }
    std::shared_ptr<TBLinkedListNode> tail() const;
    // Rises by one with every change; the mutation guard of iteration.
    unsigned long modificationNumber() const { return modificationNumber_; }

    // A new list holding the same objects in the same order (objects are shared, not copied).
    std::shared_ptr<TBLinkedList> copy() const;
    // The description of allObjects.
    std::string description() const override;

    void encodeWithCoder(NSCoder& coder) const override;
    // A list of the decoded objects in order; nullptr (with the decoder
    // failed) when the archive's count and objects disagree.
    static std::shared_ptr<TBLinkedList> initWithCoder(NSCoder& decoder);

    class const_iterator {
    public:
        const_iterator(const TBLinkedList* list, std::shared_ptr<TBLinkedListNode> node);
        const NSObjectPtr& operator*() const;
        const_iterator& operator++();
        bool operator==(const const_iterator& other) const { return node_ == other.node_; }
        bool operator!=(const const_iterator& other) const { return node_ != other.node_; }

    private:
        void checkForMutation() const;

        const TBLinkedList* list_;
        std::shared_ptr<TBLinkedListNode> node_;
        unsigned long startModificationNumber_;
    };
    const_iterator begin() const { return const_iterator(this, head_); }
    const_iterator end() const { return const_iterator(this, nullptr); }

private:
    void unlink(std::shared_ptr<TBLinkedListNode> node);

    std::shared_ptr<TBLinkedListNode> head_;
    TBLinkedListNode* tail_ = nullptr;
    std::uint32_t count_ = 0;
    unsigned long modificationNumber_ = 0;
};
