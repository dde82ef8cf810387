#pragma once
// How many URL connections of the process are loading: started and not yet
// ended (finished, failed or cancelled), whatever run loop they are
// scheduled in. A connection ends on its run loop, after its delegate heard
// the outcome, so a caller that saw a load end may still see it counted for
// a moment. Tests wait for this to fall to zero before they end, so that no
// load outlives the test that started it. Safe from any thread.

#include <cstddef>

std::size_t URLLoadingConnectionsInFlight();
