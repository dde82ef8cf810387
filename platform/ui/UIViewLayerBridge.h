#pragma once
// Internal to the UI library: the delegate of a view's backing layer. The
// layer holds it weakly and the view owns it, so once the view is gone its
// layer (which others may still hold) simply draws nothing of its own.

#include "platform/graphics/CALayer.h"

class UIView;

class UIViewLayerBridge final : public CALayerDelegate {
public:
    explicit UIViewLayerBridge(UIView* view) : view_(view) {}
    void drawLayerInContext(CALayer& layer, CGContext& context) override;

private:
    UIView* view_;
};
