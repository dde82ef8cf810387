#pragma once
// Installs the dynamic delegates of the stand-in classes whose delegate
// property goes through a DelegateSlot: the cache, the URL connection, the
// web view, the alert view, the action sheet, the popover controller and
// the mail and message composers. From then on every new object of those classes gets its proxy at
// creation. The application calls
// it first thing at start-up; every block function of this library calls it
// too, so blocks work whatever the order. Idempotent and thread-safe.

void BDRegisterDynamicDelegates();
