#pragma once
// Reading and writing a request's parameters: the URL query for GET and
// DELETE, the form body for every other method. Any thread, one request at
// a time.
#include <optional>
#include <vector>

#include "sharing/OARequestParameter.h"

class NSURLRequest;
class NSMutableURLRequest;

// The pairs in text order, percent-decoded; nullopt when there is no query
// or body text. A piece without "=" reads with an empty value; empty
// pieces are skipped.
std::optional<std::vector<OARequestParameter>> parameters(const NSURLRequest& request);
// Joins the encoded pairs with "&": into the query for GET and DELETE (the
// URL's own query is replaced), else into a form body with its
// "Content-Length" and "Content-Type".
void setParameters(NSMutableURLRequest& request, const std::vector<OARequestParameter>& parameters);
