#pragma once
// SNShareDialogParams: a link share through the network's application: the
// link with its name, caption, description and thumbnail, tagged friends, a
// place and a ref. Links and thumbnails must be http or https: anything else
// is refused when set (and logged once as a developer error), so no other
// kind of URL ever reaches the other application.
//
// Main thread only.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "social/SNDialogsParams.h"

class NSURL;

class SNShareDialogParams : public SNDialogsParams {
public:
    const std::shared_ptr<NSURL>& link() const { return link_; }
    // Keeps only http and https URLs; another scheme clears the link.
    void setLink(const std::shared_ptr<NSURL>& link);
    const std::optional<std::string>& name() const { return name_; }
    void setName(std::optional<std::string> name) { name_ = std::move(name); }
    const std::optional<std::string>& caption() const { return caption_; }
    void setCaption(std::optional<std::string> caption) { caption_ = std::move(caption); }
    // The link's description text ("" when unset).
    std::string description() const override { return description_.value_or(""); }
    const std::optional<std::string>& linkDescription() const { return description_; }
    void setDescription(std::optional<std::string> description) { description_ = std::move(description); }
    const std::shared_ptr<NSURL>& picture() const { return picture_; }
    // Keeps only http and https URLs; another scheme clears the picture.
    void setPicture(const std::shared_ptr<NSURL>& picture);
    const std::vector<Value>& friends() const { return friends_; }
    void setFriends(std::vector<Value> friends) { friends_ = std::move(friends); }
    const Value& place() const { return place_; }
    void setPlace(Value place) { place_ = std::move(place); }
    const std::optional<std::string>& ref() const { return ref_; }
    void setRef(std::optional<std::string> ref) { ref_ = std::move(ref); }
    bool dataFailuresFatal() const { return dataFailuresFatal_; }
    void setDataFailuresFatal(bool fatal) { dataFailuresFatal_ = fatal; }

    static bool isSupportedScheme(const std::string& scheme);

    Value dictionaryMethodArgs() override;
    std::optional<std::string> appBridgeVersion() override;

private:
    std::shared_ptr<NSURL> link_;
    std::optional<std::string> name_;
    std::optional<std::string> caption_;
    std::optional<std::string> description_;
    std::shared_ptr<NSURL> picture_;
    std::vector<Value> friends_;
    Value place_;
    std::optional<std::string> ref_;
    bool dataFailuresFatal_ = false;
};
