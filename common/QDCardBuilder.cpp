/*
 * Makes QDCard objects from fields gathered while a reply is read, either copying the fields or
 * moving them out.
 */
#include "common/QDCardBuilder.h"

void QDCardBuilder::reset() {
    setCardId(0);
    // The other fields carry over, so a card whose part of the reply gives no author keeps the
    // previous card's author.
    title_.reset();
}

QDCardPtr QDCardBuilder::build() const {
    return std::make_shared<QDCard>(cardId(), title_, number_, desc_, author_, vantledCount_, favoritedCount_, postUrl_,
                                    permalink_, image_);
}

QDCardPtr QDCardBuilder::buildByMovingFields() {
    return std::make_shared<QDCard>(cardId(), std::move(title_), std::move(number_), std::move(desc_),
                                    std::move(author_), vantledCount_, favoritedCount_, std::move(postUrl_),
                                    std::move(permalink_), std::move(image_));
}
