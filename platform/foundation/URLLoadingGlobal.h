#pragma once
// Internal to URL loading: the transfer library's one-time set-up, done
// before any handle is made (from any thread, once). Nothing of it is ever
// torn down: transfers may still run on other threads while the process exits.

void URLLoadingGlobalInit();
