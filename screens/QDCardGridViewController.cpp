#include "screens/QDCardGridViewController.h"

QDCardGridViewController::QDCardGridViewController(std::string nibName, std::shared_ptr<NSBundle> bundle)
    : UIViewController(std::move(nibName), std::move(bundle)) {}

QDCardGridViewController::~QDCardGridViewController() = default;
