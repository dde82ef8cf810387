/*
 * Builds a multipart body part by part. Each appendWithKey writes a Content-Disposition header,
 * the value and a record boundary, and logs a summary line for the part when a logger is given.
 * The first bytes ever appended are always preceded by the opening boundary line.
 */
#include "social/SNRequestBody.h"

#include "social/SNLogger.h"
#include "social/SNSettings.h"
#include "social/SNUploadImage.h"

const std::string& SNRequestBody::boundary() {
    // This one text serves as both the header's boundary parameter and every separator line, so it
    // must not appear inside any part's bytes.
    static const std::string text = "3i2ndDfv2rTHiSisAbouNdArYfORhtTPEefj3q2f";
    return text;
}

std::string SNRequestBody::mimeContentType() { return "multipart/form-data; boundary=" + boundary(); }

void SNRequestBody::appendUTF8(const std::string& text) {
    // Only the first append of an empty body writes the opening "--boundary" line, so the first
    // part needs no separate call.
    if (data_.empty()) {
        std::string opening = "--" + boundary() + "\r\n";
        data_.appendBytes(opening.data(), opening.size());
    }
    data_.appendBytes(text.data(), text.size());
}

void SNRequestBody::appendRecordBoundary() { appendUTF8("\r\n--" + boundary() + "\r\n"); }

void SNRequestBody::appendWithKey(const std::string& key, const std::string& formValue, SNLogger* logger) {
    appendUTF8("Content-Disposition: form-data; name=\"" + key + "\"\r\n\r\n");
    appendUTF8(formValue);
    appendRecordBoundary();
    if (logger) logger->appendFormat("\n    {}:\t{}", key, formValue);
}

void SNRequestBody::appendWithKey(const std::string& key, const SNUploadImage& imageValue, SNLogger* logger) {
    // If JPEG encoding gives nothing, the part is still written, with an empty body.
    NSData jpeg = imageValue.JPEGRepresentation(SNSettings::defaultJPEGCompressionQuality()).value_or(NSData());
    appendUTF8("Content-Disposition: form-data; name=\"" + key + "\"; filename=\"" + key + "\"\r\n");
    appendUTF8("Content-Type: image/jpeg\r\n\r\n");
    data_.appendData(jpeg);
    appendRecordBoundary();
    // Sizes are whole kilobytes rounded down by integer division: 1500 bytes logs as 1 kB.
    if (logger) logger->appendFormat("\n    {}:\t<Image - {} kB>", key, jpeg.length() / 1024);
}

void SNRequestBody::appendWithKey(const std::string& key, const NSData& dataValue, SNLogger* logger) {
    appendUTF8("Content-Disposition: form-data; name=\"" + key + "\"; filename=\"" + key + "\"\r\n");
    appendUTF8("Content-Type: content/unknown\r\n\r\n");
    data_.appendData(dataValue);
    appendRecordBoundary();
    if (logger) logger->appendFormat("\n    {}:\t<Data - {} kB>", key, dataValue.length() / 1024);
}
