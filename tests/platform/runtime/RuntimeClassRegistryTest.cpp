// Presence of classes by name: only registered names are found, nested
// registrations keep a class present until the last one ends, and asking
// RuntimeClass::named for a name never makes that class present.
#include "platform/runtime/RuntimeClassRegistry.h"

#include <gtest/gtest.h>

#include <optional>

TEST(RuntimeClassRegistry, OnlyRegisteredNamesAreFound) {
    RuntimeClass::named("QXNeverRegistered");  // a class object made on request is not a registration
    EXPECT_EQ(NSClassFromString("QXNeverRegistered"), nullptr);
    EXPECT_EQ(NSClassFromString(""), nullptr);

    RuntimeClassRegistration registration("QXPlugin");
    auto found = NSClassFromString("QXPlugin");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found, RuntimeClass::named("QXPlugin"));  // the same class object as by-name messaging uses
    EXPECT_EQ(found->name(), "QXPlugin");
    EXPECT_EQ(NSClassFromString("qxplugin"), nullptr);  // names are exact
}

TEST(RuntimeClassRegistry, AClassStaysPresentUntilItsLastRegistrationEnds) {
    std::optional<RuntimeClassRegistration> outer("QXNested");
    {
        RuntimeClassRegistration inner("QXNested");
        EXPECT_NE(NSClassFromString("QXNested"), nullptr);
    }
    EXPECT_NE(NSClassFromString("QXNested"), nullptr);
    outer.reset();
    EXPECT_EQ(NSClassFromString("QXNested"), nullptr);
}
