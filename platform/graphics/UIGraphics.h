#pragma once
// The current drawing context of the calling thread, and image contexts.
//
// Every thread has its own stack of contexts: views and layers push the
// context they draw into, and UIColor, UIImage, UIBezierPath and the string
// drawing functions draw into the top one. An image context is a bitmap in
// points at a scale (0 means the main screen's scale) whose picture is taken
// with UIGraphicsGetImageFromCurrentImageContext. A begin with an empty size
// pushes no bitmap (the current context is then nullptr) but keeps begin and
// end balanced.

#include <memory>

#include "platform/graphics/CGGeometry.h"

class CGContext;
class UIImage;

std::shared_ptr<CGContext> UIGraphicsGetCurrentContext();
void UIGraphicsPushContext(std::shared_ptr<CGContext> context);
void UIGraphicsPopContext();

void UIGraphicsBeginImageContext(CGSize size);
void UIGraphicsBeginImageContextWithOptions(CGSize size, bool opaque, CGFloat scale);
// nullptr unless the top context is an image context.
std::shared_ptr<UIImage> UIGraphicsGetImageFromCurrentImageContext();
// Pops the top context if it is an image context.
void UIGraphicsEndImageContext();

// The main screen's scale (pixels per point): 1 unless set otherwise.
CGFloat UIGraphicsGetMainScreenScale();
void UIGraphicsSetMainScreenScale(CGFloat scale);
