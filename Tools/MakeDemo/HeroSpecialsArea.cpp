// The hero's special moves demo.
#include "Tools/MakeDemo/HeroSpecialsArea.h"

#include "Tools/Lib/colmapwriter/ColMapWriter.h"
#include "Tools/MakeDemo/AreaObjects.h"
#include "Tools/MakeDemo/HeroCombatArea.h"
#include "Tools/MakeDemo/SceneDemo.h"

namespace herospecialsarea {

namespace {
const arena::Area& SpecialsArea() { return arena::RequireArea("HeroSpecials"); }
}  // namespace

void AddHeroSpecialsGround(tools::ColMapData& map) {
    const arena::Area& a = SpecialsArea();
    const uint32_t ground = arena::YardMaterial(map, "HeroSpecialsGround", 0xFFFFFFFFu);
    arena::YardBox(map, ground, a.minX, -0.5f, a.minZ, a.maxX, 0.0f, a.maxZ);
}

void AddHeroSpecialsObjects(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes) {
    const arena::Area& a = SpecialsArea();
    struct Placed {
        const char* name;
        float ahead;
        uint32_t objFlags;
    };
    // The aerial attack carries the hero onto DummyL where it hangs: the cameras' rays (bit 4)
    // pass it, or the view behind the hero would close in on him.
    constexpr uint32_t kAll = 0xFFFFFFFFu, kNoCameraRays = ~4u;
    for (const Placed& p : {Placed{"DummyL", kDummyLZ, kNoCameraRays}, Placed{"DummyG", kDummyGZ, kAll},
                            Placed{"DummyE", kDummyEZ, kAll}, Placed{"DummyC2", kDummyCZ, kAll}, Placed{"DummyW", kDummyWZ, kAll}}) {
        objects.push_back(herocombatarea::CombatDummyAt(p.name, a.startX, 0.0f, a.startZ + p.ahead, kDummyHealth, p.objFlags));
    }
    classes.push_back(tools::LogicResource("BulletManager"));
    classes.push_back(tools::LogicResource("DemoWebBullet"));
    tools::PakGameObj manager;
    manager.name = "BulletManager";
    manager.hasLogic = true;
    manager.logic.className = "BulletManager";
    objects.push_back(manager);
    // The template lies under the start; its copies are placed at the hero's hand when fired.
    const float h = kBulletSize * 0.5f;
    const float lo[3] = {a.startX - h, -3.0f - h, a.startZ - h}, hi[3] = {a.startX + h, -3.0f + h, a.startZ + h};
    tools::PakGameObj bullet = scenedemo::BoxModel("DemoWebBullet", "DemoCrateMesh", lo, hi);
    bullet.hasLogic = true;
    bullet.logic.className = "DemoWebBullet";
    objects.push_back(bullet);
}

}  // namespace herospecialsarea
