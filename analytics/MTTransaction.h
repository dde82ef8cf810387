#pragma once
// A purchase reported as one transaction holding its items; money is kept in
// millionths of the currency unit ("micros") and written as decimal text
// only when the hits are built. Items are kept by product code (a second
// item with the same code replaces the first, in place).
//
// Plain values owned by the caller; not locked.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class MTTransactionItem final {
public:
    // nullptr, with an ERROR line, when the code or the name is empty.
    static std::shared_ptr<MTTransactionItem> itemWithCode(const std::string& productCode,
                                                           const std::string& productName,
                                                           std::optional<std::string> productCategory,
                                                           int64_t priceMicros, int32_t quantity);

    const std::string& productCode() const { return productCode_; }
    const std::string& productName() const { return productName_; }
    void setProductName(std::string name) { productName_ = std::move(name); }
    const std::optional<std::string>& productCategory() const { return productCategory_; }
    void setProductCategory(std::optional<std::string> category) { productCategory_ = std::move(category); }
    int64_t priceMicros() const { return priceMicros_; }
    void setPriceMicros(int64_t micros) { priceMicros_ = micros; }
    int32_t quantity() const { return quantity_; }
    void setQuantity(int32_t quantity) { quantity_ = quantity; }

private:
    MTTransactionItem() = default;
    std::string productCode_;
    std::string productName_;
    std::optional<std::string> productCategory_;
    int64_t priceMicros_ = 0;
    int32_t quantity_ = 0;
};

class MTTransaction final {
public:
    MTTransaction(std::string transactionId, std::string affiliation)
        : transactionId_(std::move(transactionId)), affiliation_(std::move(affiliation)) {}
    static std::shared_ptr<MTTransaction> transactionWithId(std::string transactionId, std::string affiliation);

    const std::string& transactionId() const { return transactionId_; }
    const std::string& affiliation() const { return affiliation_; }
    int64_t revenueMicros() const { return revenueMicros_; }
    void setRevenueMicros(int64_t micros) { revenueMicros_ = micros; }
    int64_t taxMicros() const { return taxMicros_; }
    void setTaxMicros(int64_t micros) { taxMicros_ = micros; }
    int64_t shippingMicros() const { return shippingMicros_; }
    void setShippingMicros(int64_t micros) { shippingMicros_ = micros; }
    // Kept with the transaction but not written into hits.
    const std::optional<std::string>& currencyCode() const { return currencyCode_; }
    void setCurrencyCode(std::optional<std::string> code) { currencyCode_ = std::move(code); }

    // An item without a product code is refused with an ERROR line.
    void addItem(const std::shared_ptr<MTTransactionItem>& item);
    void addItemWithCode(const std::string& productCode, const std::string& productName,
                         std::optional<std::string> productCategory, int64_t priceMicros, int32_t quantity);
    const std::vector<std::shared_ptr<MTTransactionItem>>& items() const { return items_; }

private:
    std::string transactionId_;
    std::string affiliation_;
    int64_t revenueMicros_ = 0;
    int64_t taxMicros_ = 0;
    int64_t shippingMicros_ = 0;
    std::optional<std::string> currencyCode_;
    std::vector<std::shared_ptr<MTTransactionItem>> items_;
};
