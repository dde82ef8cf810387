#pragma once
// Internal to URL loading: the transfer library's one-time set-up, done
// before any handle is made (from any thread, once).

void URLLoadingGlobalInit();
