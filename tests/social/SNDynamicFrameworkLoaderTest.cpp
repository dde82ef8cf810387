/*
 * Tests the dynamic framework loader. A framework that cannot be loaded makes class and constant
 * lookups return nothing, and its failure is logged once for its path. The utility helpers that
 * depend on it then fall back to their default answers. A string constant registered for a
 * framework is found by lookup, and the value first found stays cached under that framework even
 * after the path template changes or the constant is registered again.
 */
#include "social/SNDynamicFrameworkLoader.h"

#include "social/SNSettings.h"
#include "social/SNUtility.h"
#include "tests/social/SocialTestSupport.h"

class SNDynamicFrameworkLoaderTest : public SocialTest {};

TEST_F(SNDynamicFrameworkLoaderTest, AMissingFrameworkIsLoggedOnceAndAnswersNothing) {
    // Informational logging is turned on so the load failure reaches the test log and can be
    // counted below.
    SNSettings::setLoggingBehavior({SNLoggingBehaviorInformational});
    EXPECT_FALSE(SNDynamicFrameworkLoader::loadClass("ASIdentifierManager", "AdSupport"));
    EXPECT_FALSE(SNDynamicFrameworkLoader::loadClass("ASIdentifierManager", "AdSupport"));
    EXPECT_FALSE(SNDynamicFrameworkLoader::loadStringConstant("Other", "AdSupport"));
    // Three lookups against the same framework leave exactly one failure line, so a failed path is
    // not logged again on later lookups.
    EXPECT_EQ(log_->count("Failed to load library at /System/Library/Frameworks/AdSupport.framework/AdSupport"), 1);
    EXPECT_EQ(SNUtility::advertiserID(), std::nullopt);
    // With the framework absent the tracking status comes back as 2, and the advertiser ID is
    // empty.
    EXPECT_EQ(SNUtility::advertisingTrackingStatus(), 2);
    EXPECT_FALSE(SNUtility::isSystemAccountStoreAvailable());
}

TEST_F(SNDynamicFrameworkLoaderTest, RegisteredClassesAreFoundAndLookupsStayCachedUnderTheirPath) {
    SNDynamicFrameworkLoader::registerStringConstant("Social", "SLServiceTypeFacebook", "com.example.social");
    EXPECT_EQ(SNDynamicFrameworkLoader::loadStringConstant("SLServiceTypeFacebook", "Social"),
              std::optional<std::string>("com.example.social"));
    // A new template looks elsewhere; what was found under the old path stays found there.
    SNDynamicFrameworkLoader::setFrameworkPathTemplate("/opt/%@/%@.so");
    EXPECT_EQ(SNDynamicFrameworkLoader::loadStringConstant("SLServiceTypeFacebook", "Social"),
              std::optional<std::string>("com.example.social"));
    SNDynamicFrameworkLoader::setFrameworkPathTemplate("/System/Library/Frameworks/%@.framework/%@");
    // Re-registering with a new value does not change the answer: the lookup still returns the
    // value cached on the first lookup.
    SNDynamicFrameworkLoader::registerStringConstant("Social", "SLServiceTypeFacebook", "changed");
    EXPECT_EQ(SNDynamicFrameworkLoader::loadStringConstant("SLServiceTypeFacebook", "Social"),
              std::optional<std::string>("com.example.social"));
}
