#include "networking/foundation/ToolbeltCore.h"

#include "platform/security/CommonDigest.h"

std::string MD5HashFromData(const NSData& data) {
    return CCHexString(CC_MD5(data));
}

std::string SHA1HashFromData(const NSData& data) {
    return CCHexString(CC_SHA1(data));
}

CGRect ShrinkRectSize(CGRect rect, CGFloat dx, CGFloat dy) {
    rect.size.width -= dx;
    rect.size.height -= dy;
    return rect;
}
