#pragma once
// A debugging aid: any URL request written as a command line for a
// command-line HTTP client ("curl -k -i", the body of a POST with -d, each
// header field with -H, then the URL), for pasting into a terminal. Nothing
// inside the quotes is escaped. The authentication header is never written:
// a command line ends up in logs and tickets, and the token would let anyone
// replay the request as the user.
//
// A pure function, safe from any thread.

#include <string>

class NSURLRequest;

std::string cURLCommand(const NSURLRequest& request);
