#pragma once
// What the saved pages form (QDSavedSearchesModalViewController) tells the
// screen that presented it. Main thread only; the form holds it weakly.

#include <memory>

class QDSavedPage;

class QDSavedSearchesModalViewControllerDelegate {
public:
    virtual ~QDSavedSearchesModalViewControllerDelegate() = default;
    // The user chose a saved page to look at.
    virtual void didLoadSavedPage(const std::shared_ptr<QDSavedPage>& savedPage) = 0;
};
