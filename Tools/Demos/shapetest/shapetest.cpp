// shapetest [--list] [--case NAME] [--all] [--png DIR]: places two collision shapes (or a ray
// and a shape, or a primitive on a scaled frame) as a named case says and prints what the shape
// tests answer: one line per contact "contact PX PY PZ NX NY NZ D" then "contacts N"; for rays
// "hit T PX PY PZ NX NY NZ" or "miss"; for primitives "aabb MINX MINY MINZ MAXX MAXY MAXZ".
// --all checks every case against its expected values ("check <case>: ok|FAIL ...", exit 1 on a
// failure); --png draws each case flat-shaded with the software GPU, one frame per case.
// Exit 2 for bad options.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Engine/Graphics/GRCameraMgr.h"
#include "Engine/Graphics/GRGraphicsMgr.h"
#include "Engine/Graphics/GRImp.h"
#include "Engine/Graphics/GRProjShadowCache.h"
#include "Engine/GameLogic/PSPhysicFacade.h"
#include "Engine/KNEngineMgr.h"
#include "Platform/Options.h"
#include "Tools/Lib/FlatScene/FlatScene.h"
#include "Tools/Lib/ShapeCases/ShapeCases.h"
#include "Tools/Lib/ToolSupport/HeadlessEngine.h"

namespace {

using tools::AddBox;
using tools::AddShaded;
using tools::DrawFlat;
using tools::FlatBatch;

using shapecases::Case;
using shapecases::Kind;

// One contact in the form that Print, Check and BuildScene share, so they need not know whether it
// came from a pair manifold or from the environment test's output array.
struct Contact {
    BUVector3 p, n;
    float d;
};

// What a case gives.
struct Result {
    // Filled for Pair and Env cases only; Ray and primitive cases leave it empty and use the
    // fields below.
    std::vector<Contact> contacts;
    bool hit = false;
    // Fraction of the ray's delta at the hit, so the hit lies at vOrigin + vDelta * t. Starting at
    // 1 stands for the whole ray, and Run passes this field to the ray test.
    float t = 1.0f;
    // For a ray these are the hit point and normal. For a primitive case they hold the minimum and
    // maximum corners of the world box, and Check and BuildScene rely on that double use.
    BUVector3 p{0, 0, 0}, n{0, 0, 0};
};

// Picks the engine call by the case's kind and copies the answer into a plain Result, so nothing
// returned refers to the shapes, which are built and deleted within the call. The shape classes
// must already be set up, either by the engine's start or by main's StaticInit calls.
Result Run(const Case& c) {
    Result r;
    if (c.kind == Kind::Pair) {
        PSShape* a = shapecases::Build(c.a);
        PSShape* b = shapecases::Build(c.b);
        PSQueryManifold m;
        // The threshold has to be on the manifold before CheckCollisionRB fills it; it comes from
        // the case, so each case can set its own contact margin.
        m.SetContactBreakingThreshold(c.threshold);
        PSCheckColPrimVsPrim info;
        info.pManifold = &m;
        a->CheckCollisionRB(b, info);
        for (uint32_t i = 0; i < m.GetNbContactPoints(); ++i) {
            const PSRecordedContact& k = m.GetContact(i);
            // Copied by value, because the manifold is local to this branch and is gone when Run
            // returns.
            r.contacts.push_back({k.GetCallerPoint(), k.GetCallerNormal(), k.fDistance});
        }
        delete a;
        delete b;
    } else if (c.kind == Kind::Env) {
        PSShape* s = shapecases::Build(c.a);
        PSEnvColTriangle tri = shapecases::FloorTriangle();
        PSColTestContactInfo out[8];
        const uint32_t n = s->CheckEnvColRB(&tri, c.threshold, out);
        // The second bound keeps the loop inside the eight entries of out should the returned
        // count be larger.
        for (uint32_t i = 0; i < n && i < 8; ++i) r.contacts.push_back({out[i].vPoint, out[i].vNormal, out[i].fDistance});
        delete s;
    } else if (c.kind == Kind::Ray) {
        PSShape* s = shapecases::Build(c.a);
        PSRayIntersectOut out;
        r.hit = s->TestColPrimRayIntersection(c.ray, out, r.t);
        // Point and normal are copied on a miss as well; Print, Check and BuildScene read them
        // only when hit is true.
        r.p = out.vPoint;
        r.n = out.vNormal;
        delete s;
    } else {
        // The primitive is given the address of this frame, so the frame is declared first and
        // outlives it. The case's matrix goes in as the world matrix, with the local one left at
        // identity.
        BUFrame f;
        f.mMatrix = c.a.frame;
        f.mLocalMatrix.SetIdentity();
        PSObjColPrim prim(&f);
        prim.uiFlags = PSObjColPrim::kFlag_Active | PSObjColPrim::kFlag_ScaledFrame;
        if (c.a.type == kCMColPrimType_SweptSphere) {
            PSColSweptSphere* cap = new PSColSweptSphere;
            cap->SetRadiusAndHalfLength(c.a.radius, c.a.halfLength);
            prim.SetShape(cap);
        } else {
            PSColBox* box = new PSColBox;
            box->SetHalfExtents(c.a.half);
            prim.SetShape(box);
        }
        // Has to follow the flags and SetShape: this step works out the bounds from them, and the
        // next two lines read the result from the dynamic data.
        prim.PrecalcColPrim(nullptr);
        r.p = prim.GetDynamicData().vAabbMin;
        r.n = prim.GetDynamicData().vAabbMax;
        // A primitive has no hit or miss, but Check compares this flag with the case's own before
        // it looks at the bounds, so a primitive case must have hit set to pass.
        r.hit = true;
    }
    return r;
}

// -0 prints as 0.
float Z(float v) { return v + 0.0f; }

void Print(const Case& c, const Result& r) {
    if (c.kind == Kind::Pair || c.kind == Kind::Env) {
        for (const Contact& k : r.contacts)
            std::printf("contact %.4f %.4f %.4f %.4f %.4f %.4f %.4f\n", Z(k.p.x), Z(k.p.y), Z(k.p.z), Z(k.n.x), Z(k.n.y), Z(k.n.z),
                        Z(k.d));
        std::printf("contacts %zu\n", r.contacts.size());
    } else if (c.kind == Kind::Ray) {
        if (r.hit)
            std::printf("hit %.4f %.4f %.4f %.4f %.4f %.4f %.4f\n", Z(r.t), Z(r.p.x), Z(r.p.y), Z(r.p.z), Z(r.n.x),
                        Z(r.n.y), Z(r.n.z));
        else
            std::printf("miss\n");
    } else {
        std::printf("aabb %.4f %.4f %.4f %.4f %.4f %.4f\n", r.p.x, r.p.y, r.p.z, r.n.x, r.n.y, r.n.z);
    }
}

// Compares each axis on its own with a tolerance of 1e-4, not the distance between the points. A
// NaN in either vector makes it false.
bool Near(const BUVector3& a, const BUVector3& b) {
    return std::fabs(a.x - b.x) <= 1e-4f && std::fabs(a.y - b.y) <= 1e-4f && std::fabs(a.z - b.z) <= 1e-4f;
}

// Returns an empty string when the result matches and otherwise the text of the first mismatch,
// which main prints after FAIL. Long texts are cut to the size of why.
std::string Check(const Case& c, const Result& r) {
    char why[160];
    if (c.kind == Kind::Pair || c.kind == Kind::Env) {
        // The count is tested first, so a case that expects no contacts passes here and skips the
        // loop.
        if (int(r.contacts.size()) != c.contacts) {
            std::snprintf(why, sizeof why, "%zu contacts, expected %d", r.contacts.size(), c.contacts);
            return why;
        }
        for (const Contact& k : r.contacts) {
            // Every contact has the expected normal and distance; the expected point up to the
            // signs of its coordinates (the face case has one contact per corner).
            const BUVector3 ap(std::fabs(k.p.x), std::fabs(k.p.y), std::fabs(k.p.z));
            // With signs dropped, an expected (0.5, -1, 0.5) accepts a contact at (-0.5, -1, 0.5):
            // both become (0.5, 1, 0.5).
            const BUVector3 ep(std::fabs(c.expectPoint.x), std::fabs(c.expectPoint.y), std::fabs(c.expectPoint.z));
            // A NaN in the expected x means that the case does not fix the point. Only x is looked
            // at; normal and distance are still compared, with the wider tolerance.
            const bool anyPoint = std::isnan(c.expectPoint.x);
            const float tol = anyPoint ? 2e-3f : 1e-4f;  // the convex pair test converges to ~1e-3
            const bool nearN = std::fabs(k.n.x - c.expectNormal.x) <= tol && std::fabs(k.n.y - c.expectNormal.y) <= tol &&
                               std::fabs(k.n.z - c.expectNormal.z) <= tol;
            if (!nearN || std::fabs(k.d - c.expectDistance) > tol || (!anyPoint && !Near(ap, ep))) {
                std::snprintf(why, sizeof why, "contact (%.4f %.4f %.4f) n (%.4f %.4f %.4f) d %.4f", k.p.x, k.p.y,
                              k.p.z, k.n.x, k.n.y, k.n.z, k.d);
                return why;
            }
        }
        return "";
    }
    if (r.hit != c.hit) return r.hit ? "hit, expected a miss" : "miss, expected a hit";
    // Both sides agree on a miss, so there is no point or normal to compare.
    if (!r.hit) return "";
    // Only rays set t; a primitive case keeps the initial 1, so it is left out of this test.
    if (c.kind == Kind::Ray && std::fabs(r.t - c.t) > 1e-4f) {
        std::snprintf(why, sizeof why, "t %.4f, expected %.4f", r.t, c.t);
        return why;
    }
    // For a primitive case this compares the box corners, so expectPoint holds the expected
    // minimum and expectNormal the expected maximum.
    if (!Near(r.p, c.expectPoint) || !Near(r.n, c.expectNormal)) {
        std::snprintf(why, sizeof why, "(%.4f %.4f %.4f) (%.4f %.4f %.4f)", r.p.x, r.p.y, r.p.z, r.n.x, r.n.y, r.n.z);
        return why;
    }
    return "";
}

// ---- Drawing ----------------------------------------------------------------------------------

constexpr int kSphereSides = 16;  // around a sphere, and around a capsule's cylinder to match its caps

// Splits the sphere into 10 bands by 16 sectors of two triangles each, 320 in all. At the poles
// one triangle of each pair collapses to a line, since a whole row of points meets there.
void AddSphere(std::vector<FlatBatch>& out, const BUVector3& c, float r, const float base[3]) {
    const int kLat = 10, kLon = kSphereSides;
    auto at = [&](int i, int j) {
        // th runs from the +y pole to the -y pole and ph goes around y. For example i = 5, j = 0
        // gives th = pi/2 and ph = 0, the point c + (r, 0, 0).
        const float th = 3.14159265f * float(i) / kLat, ph = 6.2831853f * float(j) / kLon;
        return c + BUVector3(std::sin(th) * std::cos(ph), std::cos(th), std::sin(th) * std::sin(ph)) * r;
    };
    for (int i = 0; i < kLat; ++i)
        for (int j = 0; j < kLon; ++j) {
            const BUVector3 a[3] = {at(i, j), at(i + 1, j), at(i + 1, j + 1)};
            const BUVector3 b[3] = {at(i, j), at(i + 1, j + 1), at(i, j + 1)};
            AddShaded(out, a, base);
            AddShaded(out, b, base);
        }
}

// A thin box from p along d (length |d|).
void AddLine(std::vector<FlatBatch>& out, const BUVector3& p, const BUVector3& d, const float base[3]) {
    BUVector3 z = d;
    const float l = z.Length();
    // A zero vector has no direction, and the division below would give NaN or infinite axes.
    if (l == 0.0f) return;
    z = z / l;
    // Crossing with y gives a side axis unless the line runs nearly along y, where the product
    // would shrink to nothing; x is used then. For d = (0, 2, 0), z is (0, 1, 0), so x becomes (1,
    // 0, 0) ^ z = (0, 0, 1).
    BUVector3 x = std::fabs(z.y) < 0.9f ? BUVector3(0, 1, 0) ^ z : BUVector3(1, 0, 0) ^ z;
    // The cross product of two unit vectors is shorter than 1 unless they are perpendicular, and
    // an unscaled row would distort the box.
    x.Normalize();
    BUMatrix m;
    m.SetIdentity();
    m.SetRow(0, x);
    m.SetRow(1, z ^ x);
    m.SetRow(2, z);
    // AddBox centres its box on the matrix position and takes half extents, hence the midpoint
    // here and l * 0.5 below.
    m.SetRow(3, p + d * 0.5f);
    AddBox(out, m, BUVector3(0.02f, 0.02f, l * 0.5f), base);
}

// The open cylinder of radius r around m's y axis, from -halfLength to halfLength.
void AddCylinder(std::vector<FlatBatch>& out, const BUMatrix& m, float r, float halfLength, const float base[3]) {
    auto at = [&](int j, float y) {
        const float ph = 6.2831853f * float(j) / kSphereSides;
        BUVector3 p;
        // The ring is computed in local space and then transformed, so the cylinder follows the
        // shape's rotation. It has no end discs; in AddShape the two spheres close it.
        m.TransformPoint(p, BUVector3(r * std::cos(ph), y, r * std::sin(ph)));
        return p;
    };
    for (int j = 0; j < kSphereSides; ++j) {
        const BUVector3 a[3] = {at(j, -halfLength), at(j + 1, -halfLength), at(j + 1, halfLength)};
        const BUVector3 b[3] = {at(j, -halfLength), at(j + 1, halfLength), at(j, halfLength)};
        AddShaded(out, a, base);
        AddShaded(out, b, base);
    }
}

// The triangles of the case being drawn. BuildScene refills the list before the frames are run,
// and ShapeCamera::Render reads it in each of them.
std::vector<FlatBatch> gBatches;

// Builds the shape again just for drawing and takes its sizes from the built object where it can,
// so the picture shows the world sizes that the tests work with. The hull and the plain sphere use
// the sizes of the definition instead.
void AddShape(const shapecases::ShapeDef& d, const float colour[3], bool normalise) {
    PSShape* s = shapecases::Build(d, normalise);
    if (d.type == kCMColPrimType_SweptSphere) {
        const PSColSweptSphere* cap = static_cast<PSColSweptSphere*>(s);
        // A capsule is drawn as two full spheres at the ends of its world half axis, joined by an
        // open cylinder of the same radius.
        const BUVector3 c = s->GetTransform().GetPosition(), a = cap->GetWorldHalfAxis();
        AddSphere(gBatches, c + a, cap->GetWorldRadius(), colour);
        AddSphere(gBatches, c - a, cap->GetWorldRadius(), colour);
        AddCylinder(gBatches, s->GetTransform(), cap->GetWorldRadius(), cap->GetWorldHalfLength(), colour);
    } else if (d.type == kCMColPrimType_ConvexHull)
        AddBox(gBatches, s->GetTransform(), d.half, colour);
    else if (d.box)
        AddBox(gBatches, s->GetTransform(), static_cast<PSColBox*>(s)->GetWorldHalfExtents(), colour);
    else
        AddSphere(gBatches, s->GetTransform().GetPosition(), d.radius, colour);
    delete s;
}

// Expects the Result of the same case: the shapes come from the case, the markers from the result.
// Red cubes mark contact points and yellow lines their normals, drawn 0.6 times their length.
void BuildScene(const Case& c, const Result& r) {
    gBatches.clear();
    const float blue[3] = {90, 140, 230}, orange[3] = {235, 150, 60}, red[3] = {230, 40, 40}, yellow[3] = {250, 230, 40};
    if (c.kind == Kind::Pair) {
        AddShape(c.a, blue, false);
        AddShape(c.b, orange, false);
        for (const Contact& k : r.contacts) {
            AddBox(gBatches, shapecases::At(k.p.x, k.p.y, k.p.z), BUVector3(0.05f, 0.05f, 0.05f), red);
            AddLine(gBatches, k.p, k.n * 0.6f, yellow);
        }
    } else if (c.kind == Kind::Env) {
        const PSEnvColTriangle t = shapecases::FloorTriangle();
        const float grey[3] = {150, 150, 150};
        AddShaded(gBatches, t.av, grey);
        AddShape(c.a, blue, false);
        for (const Contact& k : r.contacts) {
            AddBox(gBatches, shapecases::At(k.p.x, k.p.y, k.p.z), BUVector3(0.05f, 0.05f, 0.05f), red);
            AddLine(gBatches, k.p, k.n * 0.6f, yellow);
        }
    } else if (c.kind == Kind::Ray) {
        AddShape(c.a, blue, false);
        // On a hit the line stops at the hit point, on a miss it shows the full ray.
        AddLine(gBatches, c.ray.vOrigin, c.ray.vDelta * (r.hit ? r.t : 1.0f), orange);
        if (r.hit) {
            AddBox(gBatches, shapecases::At(r.p.x, r.p.y, r.p.z), BUVector3(0.05f, 0.05f, 0.05f), red);
            AddLine(gBatches, r.p, r.n * 0.6f, yellow);
        }
    } else {
        AddShape(c.a, blue, true);
        // p and n are the corners of the box here: (-1, 0, -1) and (1, 2, 1) give the centre (0,
        // 1, 0) and half extents (1, 1, 1).
        const BUVector3 mid = (r.p + r.n) * 0.5f;
        const BUVector3 half = (r.n - r.p) * 0.5f;
        // The world box's twelve edges as thin lines.
        for (int axis = 0; axis < 3; ++axis)
            for (int k = 0; k < 4; ++k) {
                BUVector3 s(axis == 0 ? -1.f : ((k & 1) ? 1.f : -1.f), axis == 1 ? -1.f : ((k & 2) ? 1.f : -1.f),
                            axis == 2 ? -1.f : (axis == 0 ? ((k & 2) ? 1.f : -1.f) : ((k & 1) ? 1.f : -1.f)));
                const BUVector3 p(mid.x + s.x * half.x, mid.y + s.y * half.y, mid.z + s.z * half.z);
                BUVector3 d(0, 0, 0);
                (axis == 0 ? d.x : (axis == 1 ? d.y : d.z)) = 2.0f * (axis == 0 ? half.x : (axis == 1 ? half.y : half.z));
                AddLine(gBatches, p, d, yellow);
            }
    }
}

// Draws only the flat batches and does not call the engine's own scene pass, so the picture holds
// nothing but the case.
class ShapeCamera : public GRMainCamera {
public:
    void Render() override { DrawFlat(this, gBatches); }
};

const char* kUsage =
    "usage: shapetest [--list] [--case NAME] [--all] [--png DIR]\n"
    "  --list        print the case names\n"
    "  --case NAME   run one case: 'contact PX PY PZ NX NY NZ D' lines then 'contacts N'; rays\n"
    "                'hit T PX PY PZ NX NY NZ' or 'miss'; primitives 'aabb MIN MAX'\n"
    "  --all         check every case ('check <case>: ok|FAIL ...'; exit 1 on a failure)\n"
    "  --png DIR     draw each case run (one frame per case) into DIR\n";

}  // namespace

int main(int argc, char** argv) {
    const std::vector<Case> cases = shapecases::AllCases();
    bool list = false, all = false;
    // --list and --all are taken out here and the remainder goes to the shared demo parser, which
    // gets argv[0] first as in a normal argument list.
    std::vector<char*> rest = {argv[0]};
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--list") == 0)
            list = true;
        else if (std::strcmp(argv[i], "--all") == 0)
            all = true;
        else
            rest.push_back(argv[i]);
    }
    if (list) {
        // Counting the original arguments also catches options that the loop above put aside for
        // the parser, so --list must stand alone.
        if (argc != 2) {
            std::fprintf(stderr, "shapetest: --list takes no other option\n%s", kUsage);
            return 2;
        }
        for (const Case& c : cases) std::printf("%s\n", c.name);
        return 0;
    }
    const char* caseName = nullptr;
    uint32_t frames = 1;
    platform::Options options;
    // Writes every frame unless the command line changes it, so the third frame of each case, the
    // one named in the output, is among the pictures.
    options.pngEvery = 1;
    const int status = tools::ParseDemoCommandLine("shapetest", kUsage, int(rest.size()), rest.data(), 1, &frames,
                                                   &options, {{"--case", &caseName}});
    // A status of zero or more is an exit code the parser has already settled on; a negative one
    // means carry on.
    if (status >= 0) return status;
    if (!caseName && !all) {
        std::fprintf(stderr, "shapetest: give --case NAME, --all or --list\n%s", kUsage);
        return 2;
    }
    if (caseName && all) {
        std::fprintf(stderr, "shapetest: --case and --all exclude each other\n");
        return 2;
    }
    std::vector<const Case*> run;
    // With --all the name is null, so all has to be tested before strcmp. The stored pointers
    // refer into cases, which must not be changed while run is in use.
    for (const Case& c : cases)
        if (all || std::strcmp(c.name, caseName) == 0) run.push_back(&c);
    if (run.empty()) {
        std::fprintf(stderr, "shapetest: no case named '%s' (--list prints them)\n", caseName);
        return 2;
    }

    const bool draw = !options.pngDir.empty();
    tools::HeadlessDemoRun engine("shapetest");
    ShapeCamera* cam = nullptr;
    if (draw) {
        // The engine has to be running before the managers below are used and the camera gets its
        // command buffer.
        if (!engine.Start(options)) return 1;
        gpGraphicsMgrPtr->SetClearColor(kScreen_Upper, 0x8CB4DC);
        gpGraphicsMgrPtr->SetClearColor(kScreen_Lower, 0x303030);
        cam = new ShapeCamera();
        cam->SetCmdBuffer(gpCmdBufferMgrPtr->CreateCmdBuffer(0x3FC00, 512, true));
        cam->muiRenderIdx = 0;
        cam->mfFov = 1.0f;
        cam->mfAspect = 400.0f / 240.0f;
        cam->mfNear = 0.2f;
        cam->mfFar = 100.0f;
        gpCameraMgrPtr->AddDrawCamera(kScreen_Upper, cam);
        // The shape tests are called directly from Run, and the engine's frames serve only to
        // draw, so physics stays paused until the loop is done.
        PSPhysicFacade::PausePhysic(true);
    } else {
        // Without --png the engine is never started, so the static data of the shape classes is
        // set up by hand before the first Run.
        PSColBox::StaticInit();
        PSColSphere::StaticInit();
        PSColSweptSphere::StaticInit();
        PSColConvexHull::StaticInit();
        PSColPlane::StaticInit();
        PSObjColPrim::StaticInit();
        PSObjColPrimDynamicData::StaticInit();
    }

    // Counts only with --all; a single --case prints its answer and exits with 0 whatever that
    // answer is.
    int failures = 0;
    unsigned frame = 0;
    for (const Case* c : run) {
        const Result r = Run(*c);
        if (all) {
            const std::string why = Check(*c, r);
            if (why.empty()) {
                std::printf("check %s: ok\n", c->name);
            } else {
                std::printf("check %s: FAIL %s\n", c->name, why.c_str());
                // A failed case does not end the loop, so one run reports on every case.
                ++failures;
            }
        } else {
            Print(*c, r);
        }
        if (draw) {
            BuildScene(*c, r);
            // Looks at the midpoint of a pair, otherwise at the first shape. Shapes at (0, 0, 0)
            // and (0, 2, 0) give the target (0, 1, 0) and the eye (2.2, 3, -4).
            const BUVector3 target = c->kind == Kind::Pair ? (c->a.frame.GetPosition() + c->b.frame.GetPosition()) * 0.5f
                                                           : c->a.frame.GetPosition();
            const BUVector3 eye = target + BUVector3(2.2f, 2.0f, -4.0f);
            tools::AimCamera(*cam, eye, target);
            // The displays show a frame two frames after it was drawn: three frames per case,
            // the last one's pictures show it.
            for (int k = 0; k < 3; ++k) gpEngineMgrPtr->RunFrame();
            frame += 3;
            // Frames count from 0 here, so the first case names frame 2, the second frame 5.
            std::printf("png frame %u: %s\n", frame - 1, c->name);
        }
    }
    if (draw) {
        PSPhysicFacade::PausePhysic(false);
        engine.Stop();
        // The camera manager was given this pointer, so the camera is deleted only after the
        // engine has stopped.
        delete cam;
        std::printf("PNG of the displays in %s\n", options.pngDir.c_str());
    }
    if (all) std::printf("shapetest: %s\n", failures ? "FAILED" : "all checks ok");
    return failures ? 1 : 0;
}
