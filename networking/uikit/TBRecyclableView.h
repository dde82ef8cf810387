#pragma once
// TBRecyclableView: a plain view that carries a reuse identifier, so that a
// TBViewRecycler files it under that identifier. A subclass that wants to
// reset itself when it is handed out again overrides prepareForReuse and
// answers true from respondsToPrepareForReuse. Main thread only; made with
// std::make_shared like every view.

#include <optional>
#include <string>

#include "platform/ui/UIView.h"

class TBRecyclableView : public UIView {
public:
    explicit TBRecyclableView(std::optional<std::string> reuseIdentifier = std::nullopt);
    explicit TBRecyclableView(CGRect frame, std::optional<std::string> reuseIdentifier = std::nullopt);

    const std::optional<std::string>& reuseIdentifier() const { return reuseIdentifier_; }
    void setReuseIdentifier(std::optional<std::string> identifier) { reuseIdentifier_ = std::move(identifier); }

    virtual bool respondsToPrepareForReuse() const { return false; }
    virtual void prepareForReuse() {}

private:
    std::optional<std::string> reuseIdentifier_;
};
