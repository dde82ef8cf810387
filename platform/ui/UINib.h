#pragma once
// UINib: an interface made by name. The platform's interface files become
// small C++ builders registered under the file's name: a builder makes the
// objects (views, usually), connects them to the owner (outlets, the owner's
// view) and returns the top-level ones. Instantiating calls awakeFromNib on
// every view it made, deepest first, once the builder returned.
//
// Registration is process-wide and safe from any thread; instantiating
// belongs to the main thread, like the views it makes.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/NSObject.h"
#include "platform/foundation/Value.h"

class NSBundle;

class UINib final : public NSObject {
public:
    using Builder = std::function<std::vector<std::shared_ptr<NSObject>>(const std::shared_ptr<NSObject>& owner)>;

    // Replaces any builder of that name.
    static void registerNib(const std::string& name, Builder builder);
    static bool isRegistered(const std::string& name);
    // A nib for the name, registered or not (an unknown one makes nothing).
    static std::shared_ptr<UINib> nibWithNibName(const std::string& name, const std::shared_ptr<NSBundle>& bundle = nullptr);

    explicit UINib(std::string name) : name_(std::move(name)) {}
    const std::string& name() const { return name_; }

    std::vector<std::shared_ptr<NSObject>> instantiateWithOwner(const std::shared_ptr<NSObject>& owner,
                                                                const Value& options = Value()) const;

private:
    std::string name_;
};
