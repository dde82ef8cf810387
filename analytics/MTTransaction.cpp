/*
 * Creates transaction items and transactions, and keeps each transaction's items unique by product
 * code. Creating an item refuses an empty code or name with one ERROR line and a null result. A
 * transaction accepts any id and affiliation.
 */
#include "analytics/MTTransaction.h"

#include "analytics/MTLog.h"

std::shared_ptr<MTTransactionItem> MTTransactionItem::itemWithCode(const std::string& productCode,
                                                                   const std::string& productName,
                                                                   std::optional<std::string> productCategory,
                                                                   int64_t priceMicros, int32_t quantity) {
    if (productCode.empty()) {
        MT_LOG_ERROR("Cannot create a transaction item with nil or empty productCode.");
        return nullptr;
    }
    if (productName.empty()) {
        MT_LOG_ERROR("Cannot create a transaction item with nil or empty productName.");
        return nullptr;
    }
    // Built with new because the constructor is private, which make_shared cannot reach. Category,
    // price and quantity are taken as given, without checks.
    std::shared_ptr<MTTransactionItem> item(new MTTransactionItem());
    item->productCode_ = productCode;
    item->productName_ = productName;
    item->productCategory_ = std::move(productCategory);
    item->priceMicros_ = priceMicros;
    item->quantity_ = quantity;
    return item;
}

std::shared_ptr<MTTransaction> MTTransaction::transactionWithId(std::string transactionId, std::string affiliation) {
    return std::make_shared<MTTransaction>(std::move(transactionId), std::move(affiliation));
}

void MTTransaction::addItem(const std::shared_ptr<MTTransactionItem>& item) {
    if (!item || item->productCode().empty()) {
        MT_LOG_ERROR("Item productCode must not be nil.");
        return;
    }
    // A matching code replaces the older item at its position, so the order follows first
    // insertion; only new codes are appended.
    for (auto& existing : items_) {
        if (existing->productCode() == item->productCode()) {
            existing = item;
            return;
        }
    }
    items_.push_back(item);
}

void MTTransaction::addItemWithCode(const std::string& productCode, const std::string& productName,
                                    std::optional<std::string> productCategory, int64_t priceMicros,
                                    int32_t quantity) {
    // A refused item has already been logged by itemWithCode, and nothing is added.
    if (auto item = MTTransactionItem::itemWithCode(productCode, productName, std::move(productCategory), priceMicros,
                                                    quantity))
        addItem(item);
}
