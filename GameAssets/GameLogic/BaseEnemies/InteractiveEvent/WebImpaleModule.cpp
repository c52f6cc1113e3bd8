// The web-impale module: its members and the throw's direction.
#include "GameAssets/GameLogic/BaseEnemies/InteractiveEvent/WebImpaleModule.h"

#include <cmath>

WebImpaleModule::WebImpaleModule() : BaseModule(4, 1) {}

void WebImpaleModule::SetHitDirection(const BXVector3& v) {
    const BXVector3 flat(std::isfinite(v.x) ? v.x : 0.0f, 0.0f, std::isfinite(v.z) ? v.z : 0.0f);
    if (flat.SquaredLength() <= 1e-6f) {
        mvHitDirection = BXVector3(1.0f, 0.0f, 0.0f);
        return;
    }
    const float length = std::sqrt(flat.SquaredLength());
    mvHitDirection = length <= 1e-6f ? BXVector3(0.0f, 0.0f, 1.0f) : flat * (1.0f / length);
}
