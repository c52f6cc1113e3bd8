// The game's class registry: lookups by the CRC of the class name.
#include <gtest/gtest.h>

#include "Engine/GameLogic/GLGetLogicFn.h"
#include "GameAssets/Showcase/MainLogicClasses.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"

namespace {

BaseObject* NoFactory(void*, uint32_t*, uint32_t*) { return nullptr; }

TEST(GLGetLogicFn, KnownAndUnknownNames) {
    struct Case {
        const char* name;
        GLInstanciateFn expected;
    };
    const Case cases[] = {
        {"DemoStateCycler", &GLInstanciateDemoStateCycler},
        {"demostatecycler", nullptr},   // names are compared by CRC: case matters
        {"DemoStateCycler ", nullptr},
        {"", nullptr},
        {"NoSuchClass", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GLGetLogicFn(c.name), c.expected);
    }
    EXPECT_EQ(GLGetLogicFn(nullptr), nullptr);
}

TEST(GLGetLogicFn, AddedClassesAreFoundAndNamesStayUnique) {
    EXPECT_TRUE(GLAddLogicClass("RegistryTestClass", &NoFactory));
    EXPECT_EQ(GLGetLogicFn("RegistryTestClass"), &NoFactory);
    EXPECT_FALSE(GLAddLogicClass("RegistryTestClass", &NoFactory));
    EXPECT_FALSE(GLAddLogicClass("DemoStateCycler", &NoFactory));
    EXPECT_EQ(GLGetLogicFn("DemoStateCycler"), &GLInstanciateDemoStateCycler);
}

}  // namespace
