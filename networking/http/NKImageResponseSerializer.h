#pragma once
// NKImageResponseSerializer: accepts the common image types and decodes the
// body into a UIImage at imageScale. With automaticallyInflatesResponseImage
// (the default) a still image of at most 1024 x 1024 pixels and 8 bits per
// component is drawn once into a fresh RGB bitmap here, on the processing
// thread, so the main thread never decodes it again; larger, deeper or
// animated images are returned as decoded. Pixel counts use 64-bit
// arithmetic, so huge dimensions can never wrap into "small".
//
// An undecodable body, or a picture over UIImage's pixel budget, gives no
// object and the decoder's error (UIImageErrorDomain); the budget is checked
// from the header before any pixel memory is taken.
// Threading as its base.

#include <memory>
#include <set>
#include <string>

#include "networking/http/NKHTTPResponseSerializer.h"

class UIImage;

class NKImageResponseSerializer : public NKHTTPResponseSerializer {
public:
    NKImageResponseSerializer();
    static std::shared_ptr<NKImageResponseSerializer> serializer();
    // {"tif", "tiff", "jpg", "jpeg", "gif", "png", "ico", "bmp", "cur"}.
    static const std::set<std::string>& acceptablePathExtensions();

    // The main screen's scale by default.
    double imageScale() const { return imageScale_; }
    void setImageScale(double scale) { imageScale_ = scale; }
    bool automaticallyInflatesResponseImage() const { return automaticallyInflatesResponseImage_; }
    void setAutomaticallyInflatesResponseImage(bool inflates) { automaticallyInflatesResponseImage_ = inflates; }

    Value responseObjectForResponse(const std::shared_ptr<NSURLResponse>& response, const std::optional<NSData>& data,
                                    std::shared_ptr<NSError>* error = nullptr) override;
    // A new serializer with the scale and the inflation flag only.
    std::shared_ptr<NKHTTPResponseSerializer> copy() const override;

    // The base's keys, then "imageScale" (a number object) and
    // "automaticallyInflatesResponseImage" (a Boolean).
    void encodeWithCoder(NSCoder& coder) const override;
    static std::shared_ptr<NKImageResponseSerializer> initWithCoder(NSCoder& decoder);

protected:
    std::shared_ptr<NKHTTPResponseSerializer> newInstance() const override;
    // A scale that is not a positive number keeps the screen's.
    void decodeWithCoder(NSCoder& decoder) override;

private:
    double imageScale_;
    bool automaticallyInflatesResponseImage_ = true;
};
