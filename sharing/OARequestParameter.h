#pragma once
// One name=value pair of a request's query or form body, with its
// percent-encoded forms as OAuth signs them. A plain value.
#include <string>

struct OARequestParameter {
    std::string name;
    std::string value;

    static OARequestParameter requestParameterWithName(std::string name, std::string value) {
        return {std::move(name), std::move(value)};
    }
    std::string URLEncodedName() const;
    std::string URLEncodedValue() const;
    // "<encoded name>=<encoded value>".
    std::string URLEncodedNameValuePair() const;
    bool operator==(const OARequestParameter&) const = default;
};
