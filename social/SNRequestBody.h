#pragma once
// SNRequestBody: the multipart/form-data body of a request: text fields and
// file parts (JPEG pictures and raw data), each closed by a record boundary,
// so the body always ends with an opening boundary line and never with a
// closing "--" delimiter (the servers expect exactly this). While appending
// it writes a readable summary of each part, without the file bytes, to a
// logger. One body belongs to the one request being built.

#include <memory>
#include <string>

#include "platform/foundation/NSData.h"

class SNLogger;
class SNUploadImage;

class SNRequestBody {
public:
    static const std::string& boundary();
    // "multipart/form-data; boundary=<boundary>".
    static std::string mimeContentType();

    void appendUTF8(const std::string& text);
    void appendRecordBoundary();
    void appendWithKey(const std::string& key, const std::string& formValue, SNLogger* logger);
    void appendWithKey(const std::string& key, const SNUploadImage& imageValue, SNLogger* logger);
    void appendWithKey(const std::string& key, const NSData& dataValue, SNLogger* logger);

    const NSData& data() const { return data_; }

private:
    NSData data_;
};
