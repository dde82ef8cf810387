#pragma once
// Keyed archiving of objects: the NSCoding protocol and the class registry
// that lets an unarchiver rebuild the right type from the class name stored
// in an archive.
//
// An archivable class derives from NSObject and NSCoding, writes its state in
// encodeWithCoder(), and registers a factory under its class name that makes
// a new object from a decoder (the platform's initWithCoder:). The registry is
// process-wide and thread-safe; register at start-up (NSCodingRegistration
// does it during static initialisation) before any archive holding the class
// is read. NSURL and NSError are registered already.

#include <functional>
#include <memory>
#include <string>

class NSCoder;
class NSObject;

class NSCoding {
public:
    virtual ~NSCoding() = default;
    virtual void encodeWithCoder(NSCoder& coder) const = 0;
    // The class name written to archives; empty (the default) means the
    // object's className(). A subclass that archives exactly as its base may
    // answer the base's name so that no factory of its own is needed.
    virtual std::string classNameForCoder() const { return {}; }
};

// Makes an object from a decoder positioned on its archived state. Returning
// nullptr gives nil for that object (no error); to report a damaged archive,
// call decoder.failWithError() first. Exceptions are caught by the
// unarchiver and reported as errors.
using NSCodingFactory = std::function<std::shared_ptr<NSObject>(NSCoder& decoder)>;

// Registers (or replaces) the factory of a class name.
void NSCodingRegisterClass(const std::string& className, NSCodingFactory factory);
// The factory of a class name; an empty function when none is registered.
NSCodingFactory NSCodingFactoryForClassName(const std::string& className);

// Registers a factory when constructed: a namespace-scope instance in the
// class's source file registers it during static initialisation.
struct NSCodingRegistration {
    NSCodingRegistration(const std::string& className, NSCodingFactory factory) {
        NSCodingRegisterClass(className, std::move(factory));
    }
};
