#pragma once
// Protocol: the run-time description of a delegate or data-source protocol:
// its name and its methods (selector and type encoding), each required or
// optional, on the instance or on the class side. The code that declares a
// protocol registers its description once; the block library looks methods
// up here to know what a block attached to a selector must look like.
//
// Descriptions live for the whole run and never change after registration;
// registering and looking up are safe from any thread.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/Selector.h"

struct objc_method_description {
    SEL name = nullptr;  // nullptr: no such method
    std::string types;
};

class Protocol final {
public:
    struct Method {
        std::string selector;
        std::string types;
        bool required = false;
        bool instance = true;
    };

    // Registers a protocol; when one of that name exists already, that one is
    // kept and returned (a protocol is described once, by its declarer).
    static const Protocol* registerProtocol(std::string name, const std::vector<Method>& methods);

    const std::string& name() const { return name_; }
    // The description of `selector` among the methods of one kind; a
    // description with a null name when the protocol has no such method.
    objc_method_description methodDescription(SEL selector, bool required, bool instance) const;
    // Every selector of one side, required ones first.
    std::vector<SEL> selectors(bool instance) const;

private:
    struct Entry {
        SEL selector;
        std::string types;
        bool required;
        bool instance;
    };
    Protocol(std::string name, std::vector<Entry> methods) : name_(std::move(name)), methods_(std::move(methods)) {}

    std::string name_;
    std::vector<Entry> methods_;
};

// The protocol registered under `name`, or nullptr.
const Protocol* objc_getProtocol(std::string_view name);
objc_method_description protocol_getMethodDescription(const Protocol* protocol, SEL selector, bool isRequired,
                                                       bool isInstance);
