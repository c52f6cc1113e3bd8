// The game ROM arena's areas: the default area first, every area on the courtyard's floor, no
// two overlapping, each hero start inside its own area, names a script's start line can give.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <set>
#include <string>

#include "Tools/MakeDemo/ArenaAreas.h"

namespace {

TEST(ArenaAreas, TheTableHoldsTogether) {
    const auto& areas = arena::Areas();
    ASSERT_FALSE(areas.empty());
    EXPECT_STREQ(areas.front().name, arena::kDefaultArea);
    std::set<std::string> names, scripts;
    for (const arena::Area& a : areas) {
        SCOPED_TRACE(a.name);
        EXPECT_TRUE(names.insert(a.name).second) << "names are unique";
        EXPECT_TRUE(scripts.insert(a.script).second) << "one demo per area";
        EXPECT_LE(std::strlen(a.name), 31u);
        for (const char* c = a.name; *c != 0; ++c) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(*c)) || *c == '_' || *c == '-');
        EXPECT_LT(a.minX, a.maxX);
        EXPECT_LT(a.minZ, a.maxZ);
        // Areas lie within the bands the arena keeps for them: the courtyard and the open ground
        // round it, the hero's yards east of those, the enemies' and the bosses' further east, the
        // gameplay objects' and the hazards' west (each yard lays its own ground), and yards whose
        // band is taken east of 3000.
        EXPECT_GE(a.minX, -1450.0f);
        EXPECT_LE(a.maxX, 3200.0f);
        EXPECT_GE(a.minZ, -5.0f);
        EXPECT_LE(a.maxZ, 74.0f);
        EXPECT_TRUE(a.startX > a.minX && a.startX < a.maxX && a.startZ > a.minZ && a.startZ < a.maxZ)
            << "the hero starts inside its area";
        EXPECT_EQ(arena::FindArea(a.name), &a);
        for (const arena::Area& b : areas) {
            if (&a == &b) continue;
            const bool apart = a.maxX <= b.minX || b.maxX <= a.minX || a.maxZ <= b.minZ || b.maxZ <= a.minZ;
            EXPECT_TRUE(apart) << "overlaps " << b.name;
        }
    }
    EXPECT_EQ(arena::FindArea("Nowhere"), nullptr);
}

TEST(ArenaAreas, InsideAndTheTableText) {
    const arena::Area& start = *arena::FindArea("Start");
    struct Case {
        const char* name;
        float minX, maxX, minZ, maxZ;
        bool inside;
    };
    const Case cases[] = {
        {"the whole area", start.minX, start.maxX, start.minZ, start.maxZ, true},
        {"within", start.minX + 1, start.maxX - 1, start.minZ + 1, start.maxZ - 1, true},
        {"past the west edge", start.minX - 0.5f, start.maxX, start.minZ, start.maxZ, false},
        {"past the north edge", start.minX, start.maxX, start.minZ, start.maxZ + 0.5f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(arena::Inside(start, c.minX, c.maxX, c.minZ, c.maxZ), c.inside);
    }
    const std::string text = arena::AreaTableText();
    EXPECT_NE(text.find("Start"), std::string::npos);
    EXPECT_NE(text.find("walk.txt"), std::string::npos);
    EXPECT_NE(text.find("areas: " + std::to_string(arena::Areas().size()) + "\n"), std::string::npos);
}

TEST(ArenaAreas, PackageColumnAndPackagesTheRomLacks) {
    for (const arena::Area& a : arena::Areas()) {
        EXPECT_TRUE(a.package == 10 || a.package == 11) << a.name;
    }
    const std::string text = arena::AreaTableText();
    EXPECT_NE(text.find("package"), std::string::npos);
    const arena::Area& start = *arena::FindArea("Start");
    EXPECT_NE(text.find(std::string(start.name) + " "), std::string::npos);
    EXPECT_NE(text.find("     10  walk.txt"), std::string::npos) << text;
    EXPECT_EQ(arena::AreaOutsidePackages({10, 11}), nullptr);
    const arena::Area* stray = arena::AreaOutsidePackages({11});
    ASSERT_NE(stray, nullptr);
    EXPECT_EQ(stray->package, 10u);
    EXPECT_NE(arena::AreaOutsidePackages({}), nullptr);
}

}  // namespace
