#pragma once
// SNOpenGraphActionShareDialogParams: an Open Graph action shared through the
// network's application: the action (a graph object whose values may be
// objects to reference by id or URL, or to create), its type and the name of
// the property the preview shows. Objects to create are marked with
// "fbsdk:create_object" and carry their "type"; an application too old to
// create them receives them as "fbsdk:create_object_of_type".
//
// Main thread only.

#include <memory>
#include <optional>
#include <string>

#include "social/SNDialogsParams.h"

class SNGraphObject;

class SNOpenGraphActionShareDialogParams : public SNDialogsParams {
public:
    const std::shared_ptr<SNGraphObject>& action() const { return action_; }
    void setAction(std::shared_ptr<SNGraphObject> action) { action_ = std::move(action); }
    const std::optional<std::string>& actionType() const { return actionType_; }
    void setActionType(std::optional<std::string> type) { actionType_ = std::move(type); }
    const std::optional<std::string>& previewPropertyName() const { return previewPropertyName_; }
    void setPreviewPropertyName(std::optional<std::string> name) { previewPropertyName_ = std::move(name); }

    std::shared_ptr<NSError> validate() override;
    Value dictionaryMethodArgs() override;
    std::optional<std::string> appBridgeVersion() override;

    // Whether a graph object is to be created (it has "fbsdk:create_object" and "type").
    static bool isObjectMarkedForCreation(SNGraphObject& object);
    // Whether a picture sits anywhere inside (nested dictionaries and arrays included).
    static bool containsUIImages(const Value& value);
    // The action as sent: referenced objects become their id or URL.
    Value flattenGraphObjects(const std::shared_ptr<SNGraphObject>& action);

private:
    Value flattenGraphObject(const Value& value);

    std::shared_ptr<SNGraphObject> action_;
    std::optional<std::string> actionType_;
    std::optional<std::string> previewPropertyName_;
    std::optional<bool> nativeCreatesObjects_;
};
