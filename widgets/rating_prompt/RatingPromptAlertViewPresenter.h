#pragma once
// RatingPromptAlertViewPresenter: shows the rating prompt's question as an
// alert view and reports the button that dismissed it. The default
// presenter of the rating prompt. Main thread only.

#include "widgets/rating_prompt/RatingPromptAlertPresenter.h"

class RatingPromptAlertViewPresenter final : public RatingPromptAlertPresenter {
public:
    std::shared_ptr<RatingPromptAlert> showAlert(const std::string& title, const std::string& message,
                                                 const std::string& cancelButtonTitle,
                                                 const std::vector<std::string>& otherButtonTitles,
                                                 std::function<void(long buttonIndex)> didDismiss) override;
};
