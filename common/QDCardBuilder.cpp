#include "common/QDCardBuilder.h"

void QDCardBuilder::reset() {
    setCardId(0);
    title_.reset();
}

QDCardPtr QDCardBuilder::build() const {
    return std::make_shared<QDCard>(cardId(), title_, number_, desc_, author_, vantledCount_, favoritedCount_, postUrl_,
                                    permalink_, image_);
}
