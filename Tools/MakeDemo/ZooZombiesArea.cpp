// The enemy zoo's zombie yard.
#include "Tools/MakeDemo/ZooZombiesArea.h"

#include <cstring>
#include <string>
#include <utility>

#include "GameAssets/GameLogic/BaseEnemies/NPC/Enemy_Zombie.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Cart/Cart.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/MakeDemo/ArenaAreas.h"
#include "Tools/MakeDemo/ZooArea.h"

namespace zoozombies {

namespace {

constexpr const char* kCart = "ZooCart";
constexpr float kCartAhead = 20.0f;
constexpr uint32_t kCartHitPoints = 100;
// Within this distance of the cart the enemies count as near it.
constexpr float kCartEnemyRadius = 4.0f;
constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr uint32_t kCartBite = 1;

// The fist as the zombie has it by default (type 2, 8 damage); the cart attack a type-2 hit of 1
// damage each 0.3 s, so that the cart lasts while the hero comes.
std::vector<std::pair<uint32_t, uint32_t>> ZombieWords() {
    std::vector<std::pair<uint32_t, uint32_t>> w;
    const auto hit = [&w](uint32_t at, uint32_t damage, float force) {
        uint32_t f = 0;
        std::memcpy(&f, &force, 4);
        w.insert(w.end(), {{at, 2}, {at + 4, 1}, {at + 8, f}, {at + 12, 0}, {at + 16, damage}});
        for (uint32_t k = 20; k < 40; k += 4) w.push_back({at + k, 0});
    };
    hit(EnemyZombieParams::kOffFist, 8, 1.0f);
    hit(EnemyZombieParams::kOffCart, kCartBite, 0.0f);
    for (uint32_t k = 0; k < EnemyZombieParams::kFX_Count; ++k) w.push_back({EnemyZombieParams::kOffFX + 4 * k, kNone});
    return w;
}

const std::vector<zoo::ZooYard>& Yards() {
    static const std::vector<zoo::ZooYard> yards = {
        {"ZooZombies",
         "EnemyZombie",
         {{"ZooZombieA", 12, -2.0f}, {"ZooZombieB", 12, 0.0f}, {"ZooZombieC", 12, 2.0f}},
         {10, 7},
         nullptr,
         nullptr,
         "Enemy_Zombie",
         kCart,
         ZombieWords()},
    };
    return yards;
}

// The standing cart: no spline, its hit points, every optional object none.
std::vector<uint8_t> CartBlock() {
    tools::ParamBlockBuilder b(Cart::kOffPluggedLight + 4);
    for (uint32_t off = Cart::kOffSpline; off <= Cart::kOffPluggedLight; off += 4) b.U32(off, kNone);
    b.U32(Cart::kOffNoSplineAction, Cart::kAction_Stop);
    b.U32(Cart::kOffHitPoints, kCartHitPoints);
    b.F32(Cart::kOffTopSpeed, 0.0f);
    b.F32(Cart::kOffEnemyRadius, kCartEnemyRadius);
    return b.Bytes();
}

}  // namespace

void AddZombieYards(tools::ColMapData& map) {
    for (const zoo::ZooYard& y : Yards()) zoo::AddYardFloor(map, y);
}

void AddZombieBlocks(std::vector<tools::PakParamEntry>& entries) {
    for (const zoo::ZooYard& y : Yards()) zoo::AddYardBlock(entries, y);
}

void AddZombieObjects(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes) {
    for (const char* name : {"Enemy_Zombie", "Cart"}) classes.push_back(tools::LogicResource(name));
    for (const zoo::ZooYard& y : Yards()) {
        const arena::Area& a = arena::RequireArea(y.area);
        objects.push_back(arena::WithLogic(arena::PlacedModel(a, kCart, zoo::kCartMesh, 0.0f, 0.0f, kCartAhead), "Cart", CartBlock()));
        zoo::AddYardObjects(objects, y);
    }
}

}  // namespace zoozombies
