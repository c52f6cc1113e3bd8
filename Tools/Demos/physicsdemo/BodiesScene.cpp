// physicsdemo --scene bodies: a package written in memory whose objects carry physics chunks
// with collision volumes is installed in a headless engine; the object loader builds their
// bodies, and each is printed as
//   body NAME mass M com X Y Z inertia IXX IYY IZZ prims N
// (the inertia tensor's diagonal in body space), or "body NAME: no body" when the loader built
// none. Exit 1 when a body is missing or a check fails.
#include "Tools/Demos/physicsdemo/BodiesScene.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "Engine/GameObj/GOGameObj.h"
#include "Engine/Package/PKPackage.h"
#include "Engine/Package/PKPackageMgr.h"
#include "Engine/Physic/PSPhysicMgr.h"
#include "Engine/Physic/PSRigidBodyGO.h"
#include "Tools/Lib/GameObjFixtures/GameObjFixtures.h"
#include "Tools/Lib/PakFixtures/PakFixtures.h"
#include "Tools/Lib/ToolSupport/HeadlessEngine.h"
#include "Tools/Lib/colmapwriter/ColVolumeWriter.h"

namespace {

constexpr uint32_t kPackageIndex = 40;
constexpr uint32_t kRotationFlag = 0x2;

// One object of the scene. expectBody decides whether a missing body counts as a failure or is the
// wanted result.
struct BodyObject {
    const char* name;
    std::vector<tools::ColVolume> volumes;
    bool expectBody;
};

// Takes half extents, so hx = 3 gives a box 6 long. Element 12 of the local matrix is its x
// translation, the only offset this scene needs.
tools::ColVolume Box(float hx, float hy, float hz, float mass, float x = 0.0f) {
    tools::ColVolume v;
    v.a = hx;
    v.b = hy;
    v.c = hz;
    v.massWeight = mass;
    v.local[12] = x;
    return v;
}

// The scene's objects. `many` holds 33 shapeless type-4 records without blocks (100 bytes each):
// its volume data exceed what an object's physics chunk may carry, so the loader builds no body.
std::vector<BodyObject> Objects() {
    std::vector<BodyObject> out;
    // The next two boxes have the same cross-section and differ in length, 6 against 4.9. The
    // checks at the end expect the longer one to get a cube's inertia and the shorter to keep that
    // of a slim box.
    out.push_back({"long6", {Box(3.0f, 0.5f, 0.5f, 6.0f)}, true});
    out.push_back({"long49", {Box(2.45f, 0.5f, 0.5f, 4.9f)}, true});
    tools::ColVolume ball;
    ball.type = 0;
    ball.a = 0.5f;
    ball.massWeight = 2.0f;
    out.push_back({"ball", {ball}, true});
    // Unequal weights make the centre of mass visible: (3 * -1 + 1 * 1) / 4 puts it at x = -0.5.
    out.push_back({"pair", {Box(0.5f, 0.5f, 0.5f, 3.0f, -1.0f), Box(0.5f, 0.5f, 0.5f, 1.0f, 1.0f)}, true});
    tools::ColVolume none;
    none.type = 4;
    out.push_back({"empty", {none}, true});
    tools::ColVolume bare;
    bare.type = 4;
    bare.mass = false;
    out.push_back({"many", std::vector<tools::ColVolume>(33, bare), false});
    return out;
}

// Writes the package in the order header, game objects, start of the streamed data. Each object
// gets a physics chunk with its volumes appended one after another.
std::vector<uint8_t> PackageBytes(const std::vector<BodyObject>& objects) {
    tools::PakWriter w;
    w.FileHeader();
    tools::WritePackageHeader(w, kPackageIndex, "bodies", "physicsdemo: bodies from physics chunks");
    std::vector<tools::PakGameObj> gos;
    // Spreads the objects along x in steps of 4, from -10 to 10 for the six of them.
    float x = -10.0f;
    for (const BodyObject& b : objects) {
        tools::PakGameObj o;
        o.name = b.name;
        o.position[0] = x;
        o.position[1] = 2.0f;
        x += 4.0f;
        o.hasPhysic = true;
        o.physic.bodyFlags = kRotationFlag;
        o.physic.hasVolumes = true;
        // Both counts come from the same list that fills volumeData below, and must keep matching
        // the records in it.
        o.physic.volumeCount = uint32_t(b.volumes.size());
        o.physic.volumeEntries = uint32_t(b.volumes.size());
        for (const tools::ColVolume& v : b.volumes) tools::AppendColVolume(o.physic.volumeData, v);
        gos.push_back(o);
    }
    tools::WriteGameObjChunk(w, gos);
    tools::WriteStreamedDataStart(w);
    return w.Data();
}

GOGameObj* Find(PKPackage* package, const char* name) {
    const uint32_t crc = tools::PakCrc(name);
    for (GOGameObj* o = package->GetFirstGameObj(); o; o = o->mpNext)
        if (o->GetNameCRC() == crc) return o;
    return nullptr;
}

// Relative tolerance for values above 1 and absolute below: 1e-4 near 0.5, but 0.0036 near 36.
bool Near(float a, float b) { return std::fabs(a - b) <= 1e-4f * std::fmax(1.0f, std::fabs(b)); }

}  // namespace

int RunBodiesScene(platform::Options& options) {
    tools::HeadlessDemoRun run("physicsdemo");
    if (!run.Start(options)) return 1;
    const std::vector<BodyObject> objects = Objects();
    const std::vector<uint8_t> bytes = PackageBytes(objects);
    // The object loader builds the bodies during this call, so they can be looked up as soon as it
    // returns.
    PKPackage* package = gpPackageMgrPtr->InstallPackageFromMemory(kPackageIndex, bytes.data(), bytes.size(),
                                                                   PKPackageMgrBC::kInstall_Loaded);
    if (!package) {
        std::fprintf(stderr, "physicsdemo: the bodies package does not install\n");
        return 1;
    }
    int failures = 0;
    struct Diagonal {
        float xx = 0.0f, yy = 0.0f, zz = 0.0f;
    };
    // Stay zero when a body is missing. The checks ask for xx above 0, so a missing long6 fails
    // its check as well as its lookup.
    Diagonal long6, long49;
    for (const BodyObject& b : objects) {
        GOGameObj* o = Find(package, b.name);
        PSRigidBodyGO* body = o ? o->GetPhysic() : nullptr;
        if (!body) {
            size_t bytesUsed = 0;
            // Writes each volume again into a scratch buffer just to measure it; "many" comes to
            // 33 records of 3300 bytes.
            for (const tools::ColVolume& v : b.volumes) {
                std::vector<uint8_t> one;
                tools::AppendColVolume(one, v);
                bytesUsed += one.size();
            }
            std::printf("body %s: no body (%zu records of %zu bytes)\n", b.name, b.volumes.size(), bytesUsed);
            if (b.expectBody) ++failures;
            continue;
        }
        BUVector3 world, com;
        body->FetchCenterOfMass(world, com);
        const BUMatrix3& i = body->GetLocalInertia();
        std::printf("body %s mass %g com %g %g %g inertia %g %g %g prims %u\n", b.name, body->GetMass(), com.x, com.y,
                    com.z, i.m[0][0], i.m[1][1], i.m[2][2], body->GetColModel().GetNbPrim());
        // Compared as strings, since == on two char pointers would compare addresses.
        if (std::string(b.name) == "long6") long6 = {i.m[0][0], i.m[1][1], i.m[2][2]};
        if (std::string(b.name) == "long49") long49 = {i.m[0][0], i.m[1][1], i.m[2][2]};
    }
    // Tests only that the three moments agree, not their size. A solid cube of mass 6 and side 6
    // would have 6 * 36 / 6 = 36 on each axis.
    const bool cube = long6.xx > 0.0f && Near(long6.xx, long6.yy) && Near(long6.yy, long6.zz);
    std::printf("check long6 inertia of a cube of side 6: %s\n", cube ? "ok" : "FAIL");
    // For a solid box of mass 4.9 and sides 4.9, 1 and 1 the moment about x is 4.9 * 2 / 12, about
    // 0.82, and about y and z some 10.2, so xx must be clearly the smallest.
    const bool slim = long49.xx > 0.0f && long49.xx < long49.yy && Near(long49.yy, long49.zz);
    std::printf("check long49 smaller about its long axis: %s\n", slim ? "ok" : "FAIL");
    failures += (cube ? 0 : 1) + (slim ? 0 : 1);
    // The package and its bodies are removed while the engine is still running; Stop comes after.
    gpPackageMgrPtr->RemoveInstalledPackage(kPackageIndex);
    run.Stop();
    return tools::FinishDemo("physicsdemo", options, failures);
}
