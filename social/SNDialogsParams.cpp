/*
 * Base versions that raise NSInternalInconsistencyException, so a subclass that does not override
 * either one fails at its first call.
 */
#include "social/SNDialogsParams.h"

#include "platform/foundation/NSException.h"

Value SNDialogsParams::dictionaryMethodArgs() {
    NSException::raise(NSInternalInconsistencyException, "You must override dictionaryMethodArgs in a subclass");
}

std::optional<std::string> SNDialogsParams::appBridgeVersion() {
    NSException::raise(NSInternalInconsistencyException, "You must override appBridgeVersion in a subclass");
}
