// lightdemo: the light selection of one draw over a fixed light set, printed beside the values
// worked out by hand. Exit status 1 when they differ.
//
// The set: a sphere of radius 1 at the origin; ten point lights of intensity 1 at x = 2 .. 11
// with range 0 .. 12 (the sphere's surface is 1 .. 10 away, so light i gives 1 - (i + 1) / 12);
// one directional light of intensity 1.5; ambient lights (0.2, 0.4, 0.6) x 1 and
// (0.5, 0.5, 0.5) x 0.5. Expected: the directional light and point lights 0 to 6 (the eight
// strongest), scale code 1 (an intensity above 1), light scale 0.5, ambient
// (0.45, 0.65, 0.85) x 255 truncated = 0x72A5D8.
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "BaseUtils/Math/BUSphere.h"
#include "Engine/GameObj/GOLight.h"
#include "Engine/Graphics/GRLightsMgr.h"
#include "Tools/ToolSupport/ToolHelp.h"

int main(int argc, char** argv) {
    constexpr char kUsage[] =
        "usage: lightdemo\n"
        "  selects the lights of one draw over a fixed light set and prints them beside\n"
        "  hand-worked values\n";
    if (tools::AnswerHelp(argc, argv, kUsage)) return 0;
    if (argc > 1) return tools::RefuseUsage(kUsage);
    GOLight::StaticInit();
    std::vector<std::unique_ptr<GOLight>> owned;
    auto make = [&](float intensity, BUVector3 colour) {
        owned.push_back(std::make_unique<GOLight>(0));
        owned.back()->SetIntensity(intensity);
        owned.back()->SetColour(colour);
        owned.back()->SetRange(0.0f, 12.0f);
        return owned.back().get();
    };
    auto record = [](GOLight* l, BUVector3 pos) {
        GRLight r;
        r.pLight = l;
        r.uiGroupMask = 1;
        r.vPosition = pos;
        r.fRange = 12.0f;
        r.fFade = 1.0f;
        return r;
    };
    GRCameraLights lists;
    lists.ambient.push_back(record(make(1.0f, BUVector3(0.2f, 0.4f, 0.6f)), BUVector3(0, 0, 0)));
    lists.ambient.push_back(record(make(0.5f, BUVector3(0.5f, 0.5f, 0.5f)), BUVector3(0, 0, 0)));
    lists.directional.push_back(record(make(1.5f, BUVector3(1, 1, 1)), BUVector3(0, 0, 0)));
    for (int i = 0; i < 10; ++i) lists.point.push_back(record(make(1.0f, BUVector3(1, 1, 1)), BUVector3(float(i + 2), 0, 0)));

    const BUSphere sphere(BUVector3(0, 0, 0), 1.0f);
    GRLightSelection s;
    GRLightsMgrImp::SelectLights(lists, 1, GRLightsMgrImp::PointLightIntensitySphere,
                                 GRLightsMgrImp::SpotLightIntensitySphere, &sphere, &s);

    bool ok = s.uiCount == 8;
    std::printf("selected %u lights\n", s.uiCount);
    for (uint32_t i = 0; i < s.uiCount; ++i) {
        const GRLight* l = s.apLights[i];
        const bool dir = l == &lists.directional[0];
        const int point = dir ? -1 : int(l - &lists.point[0]);
        const float expected = dir ? 1.5f : 1.0f - float(point + 1) / 12.0f;
        const bool same = std::fabs(s.afIntensities[i] - expected) < 1e-5f && (dir || (point >= 0 && point < 7));
        ok = ok && same;
        if (dir) std::printf("  slot %u: directional      %.4f (expected %.4f)%s\n", i, s.afIntensities[i], expected, same ? "" : "  MISMATCH");
        else std::printf("  slot %u: point %d at x=%-3d %.4f (expected %.4f)%s\n", i, point, point + 2, s.afIntensities[i], expected, same ? "" : "  MISMATCH");
    }
    ok = ok && s.uiScaleCode == 1 && s.fLightScale == 0.5f && s.uiAmbient == 0x72A5D8u;
    std::printf("scale code %u (expected 1), light scale %.2f (expected 0.50)\n", s.uiScaleCode, s.fLightScale);
    std::printf("ambient %06X (expected 72A5D8)\n", s.uiAmbient);
    std::printf("%s\n", ok ? "all values match" : "MISMATCH");
    return ok ? 0 : 1;
}
