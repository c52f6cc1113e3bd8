// raycastcli: world queries against a fixture collision map and box bodies on its floor: one
// ray, a sphere, a view, an arc, a frame of deferred rays, or a ray-traced picture of the world.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "API/BaseObject.h"
#include "Engine/GameLogic/GLLogicInstance.h"
#include "Engine/GameLogic/GLLogicMgrBC.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/Physic/PSRequestUtils.h"
#include "Platform/Os/Log.h"
#include "Tools/Lib/RaycastWorld/RaycastWorld.h"
#include "Tools/Lib/TexResFixtures/TexResFixtures.h"

namespace {

// Besides --help, main takes exactly one of the modes in the parentheses. The flags, radius and
// report options are read in the ray branch alone, so giving them with another mode has no effect.
const char* const kUsage =
    "usage: raycastcli --fixture NAME [--boxes N] [--log CHANNELS] (--ray OX OY OZ DX DY DZ [--flags F] [--radius R] "
    "[--report] | "
    "--sphere CX CY CZ R | --view | --arc CX CY CZ AX AY AZ BX BY BZ R | --queue N | --png FILE "
    "[--width W --height H])\n";

// Prints the reason and then the usage text to stderr, and returns the exit status 2, so that main
// can refuse a bad command line with a single return statement.
int Usage(const char* why) {
    std::fprintf(stderr, "raycastcli: %s\n%s", why, kUsage);
    return 2;
}

// Accepts the text when strtod consumes the whole of it and the result is finite. An empty
// argument leaves end equal to s, trailing characters as in "1.5x" leave *end non-zero, and "nan"
// or "inf" fail the isfinite test. On failure out keeps its old value.
bool Float(const char* s, float& out) {
    char* end = nullptr;
    const double v = std::strtod(s, &end);
    if (!end || *end || end == s || !std::isfinite(v)) return false;
    out = float(v);
    return true;
}

// Base 0 lets the user write decimal, 0x hexadecimal or leading-zero octal, so "0x10" gives 16 and
// "010" gives 8. A leading minus is refused explicitly because strtoull would accept it and wrap
// to a huge value. The limit max is inclusive, and out is written on success alone.
bool Uint(const char* s, uint32_t& out, uint32_t max) {
    char* end = nullptr;
    const unsigned long long v = std::strtoull(s, &end, 0);
    if (!end || *end || end == s || s[0] == '-' || v > max) return false;
    out = uint32_t(v);
    return true;
}

// Which body holds the point (the nearest centre), for naming object hits.
int BodyAt(tools::RaycastWorld& w, const BUVector3& p) {
    // Stays -1 when the world has no bodies; otherwise it is the index into Bodies(), which
    // PrintHit shows as the box number.
    int best = -1;
    float bd = 1e30f;
    for (size_t i = 0; i < w.Bodies().size(); ++i) {
        // Squared lengths order the same way as lengths, so no square root is needed to find the
        // minimum.
        const float d = (w.Bodies()[i]->GetColModel().GetSphere().center - p).LengthSq();
        if (d < bd) {
            bd = d;
            best = int(i);
        }
    }
    return best;
}

// Prints one result line. The fields of out are read after the miss test, so a miss needs nothing
// filled in. Level hits end with the material and environment handle, object hits with the box
// number, which BodyAt works out from the hit point.
void PrintHit(tools::RaycastWorld& w, RayIntersectResults_e r, const PSRayIntersectOut& out) {
    if (r == kRayResult_None) {
        std::printf("miss\n");
        return;
    }
    std::printf("hit %s fraction %g point %g %g %g normal %g %g %g", r == kRayResult_Env ? "env" : "object",
                double(out.fFraction), double(out.vPoint.x), double(out.vPoint.y), double(out.vPoint.z),
                double(out.vNormal.x), double(out.vNormal.y), double(out.vNormal.z));
    if (r == kRayResult_Env)
        std::printf(" material %d environment 0x%08X\n", out.iMaterial, out.hEnvironment);
    else
        std::printf(" box %d primitive %d\n", BodyAt(w, out.vPoint), out.iPrimitive);
}

// Builds the query shared by the ray and picture modes. The delta carries both direction and
// length: the ray ends at o + d, and hit fractions are measured along it. The requester starts as
// none; report mode replaces it afterwards.
PSRayIntersectIn Ray(const BUVector3& o, const BUVector3& d, uint32_t flags) {
    PSRayIntersectIn in(0xFFFFFFFFu, 0, 0xFFFFFFFFu, flags, 0, 0);
    in.vOrigin = o;
    in.vDelta = d;
    in.hRequester = PSRaycastMgrBC::kRequester_None;
    return in;
}

// The camera's six planes (normals facing out) for a view along -z .. here a box frustum.
void ViewPlanes(const BUVector3& eye, const BUVector3& fwd, const BUVector3& right, const BUVector3& up, float tanX,
                float tanY, float farD, BUPlane* p) {
    // Makes a plane through the eye with normal n. Normalizing comes first because d is computed
    // from the unit normal; with the longer vector the two would not match.
    auto plane = [&](BUVector3 n) {
        n.Normalize();
        return BUPlane(n, -n.Dot(eye));
    };
    // The side planes come from the half-angle tangents. For a point z ahead of the eye and x to
    // the right, the unnormalized right plane gives x - z * tanX: with tanX 0.5 and z 10 it is
    // zero at x = 5 and positive, hence outside, beyond that.
    p[0] = plane(right - fwd * tanX);
    p[1] = plane(-right - fwd * tanX);
    p[2] = plane(up - fwd * tanY);
    p[3] = plane(-up - fwd * tanY);
    p[4] = plane(-fwd);
    p[4].d += -0.1f;  // near plane 0.1 ahead of the eye
    // The far plane faces along the view, so its value turns positive once a point is more than
    // farD ahead of the eye.
    p[5] = BUPlane(fwd, -fwd.Dot(eye) - farD);
}

// An eye position with three perpendicular unit axes. The reach is the far plane distance in the
// view mode and the length of each pixel's ray in the picture mode.
struct Camera {
    BUVector3 eye, fwd, right, up;
    float reach;
};

// Picks a fixed viewpoint by fixture name, looking at the origin. Names other than "big" and
// "courtyard" share the last position.
Camera CameraFor(const std::string& fixture) {
    Camera c;
    const bool big = fixture == "big";
    c.eye = big ? BUVector3(0.0f, 60.0f, -260.0f) : fixture == "courtyard" ? BUVector3(0.0f, 7.0f, -11.0f)
                                                                             : BUVector3(0.0f, 10.0f, -25.0f);
    const BUVector3 target(0.0f, 0.0f, 0.0f);
    c.fwd = target - c.eye;
    c.fwd.Normalize();
    // The cross product with world up needs a view direction that is not vertical. Each eye
    // position above has a non-zero z, so this holds; an eye straight above the target would give
    // a zero vector here.
    c.right = BUVector3(0.0f, 1.0f, 0.0f) ^ c.fwd;
    c.right.Normalize();
    // No normalizing is needed, since fwd and right are already perpendicular unit vectors.
    c.up = c.fwd ^ c.right;
    c.reach = big ? 800.0f : 80.0f;
    return c;
}

// The requester of --report: a logic object that prints every ray report it receives, one line
// per message (119 for an object, 132 for a triangle).
class ReportLogic : public BaseObject {
public:
    ReportLogic() : BaseObject(0, nullptr, false) {}
    // Returns 1 for the two ray reports and 0 for other messages or a null payload. The payload is
    // copied into a local before it is read, so data must point to at least sizeof m bytes.
    int32_t HandleMessage(uint32_t message, void* data) override {
        if ((message != kMsg_RayHitObject && message != kMsg_RayHitEnvPrim) || !data) return 0;
        PSRayIntersectionOut m;
        std::memcpy(&m, data, sizeof m);
        std::printf("report %u %s fraction %g point %g %g %g normal %g %g %g", message,
                    message == kMsg_RayHitObject ? "object" : "triangle", double(m.fFraction), double(m.vPoint.x),
                    double(m.vPoint.y), double(m.vPoint.z), double(m.vNormal.x), double(m.vNormal.y),
                    double(m.vNormal.z));
        if (message == kMsg_RayHitObject)
            std::printf(" primitive %d\n", m.iPrimitive);
        else
            std::printf(" triangle %u material %d\n", m.uiTriangle, m.iMaterial);
        return 1;
    }
};

// A logic instance running a logic object made here (not built from a logic-code resource).
class ReportInstance : public GLLogicInstance {
public:
    explicit ReportInstance(BaseObject* logic) { mpLogicObj = logic; }
    // Clears the pointer before the base class destructor runs, so the base never sees a logic
    // object that it does not own. In main that object is a local variable.
    ~ReportInstance() { mpLogicObj = nullptr; }  // the object is the caller's
};

}  // namespace

int main(int argc, char** argv) {
    std::string fixture, png;
    // Back faces are on by default for --ray, and --flags replaces this value rather than adding
    // to it.
    uint32_t boxes = 0, flags = PSRayIntersectIn::kFlag_BackFaces, queue = 0, width = 160, height = 120;
    bool haveRay = false, haveSphere = false, view = false, haveArc = false, haveQueue = false, report = false;
    float ray[6] = {}, sphere[4] = {}, arc[10] = {}, radius = 0.0f;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Reads the n numbers after the current option and moves i past them once all have parsed.
        // With --ray at index 1, n is 6 and argc must be at least 8.
        auto floats = [&](float* out, int n) {
            if (i + n >= argc) return false;
            for (int k = 0; k < n; ++k)
                if (!Float(argv[i + 1 + k], out[k])) return false;
            i += n;
            return true;
        };
        if (a == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        // Options that need a value test for a following argument in the condition itself, so
        // "--fixture" as the last word falls through to the unknown argument message.
        if (a == "--fixture" && i + 1 < argc) fixture = argv[++i];
        else if (a == "--boxes" && i + 1 < argc) {
            if (!Uint(argv[++i], boxes, 1000)) return Usage("--boxes takes 0..1000");
        } else if (a == "--flags" && i + 1 < argc) {
            if (!Uint(argv[++i], flags, 0xFFFFFFFFu)) return Usage("bad --flags");
        } else if (a == "--radius") {
            if (!floats(&radius, 1) || radius < 0.0f || radius > 1000.0f) return Usage("--radius takes 0..1000");
        } else if (a == "--ray") {
            if (!(haveRay = floats(ray, 6))) return Usage("--ray takes six numbers");
        } else if (a == "--sphere") {
            if (!(haveSphere = floats(sphere, 4)) || sphere[3] < 0.0f) return Usage("--sphere takes CX CY CZ R");
        } else if (a == "--arc") {
            if (!(haveArc = floats(arc, 10))) return Usage("--arc takes ten numbers");
        } else if (a == "--view") view = true;
        else if (a == "--report") report = true;
        else if (a == "--queue" && i + 1 < argc) {
            if (!Uint(argv[++i], queue, 100000)) return Usage("--queue takes 0..100000");
            // Kept apart from the number because --queue 0 is a valid request.
            haveQueue = true;
        } else if (a == "--png" && i + 1 < argc) png = argv[++i];
        else if (a == "--width" && i + 1 < argc) {
            if (!Uint(argv[++i], width, 4096) || width == 0) return Usage("--width takes 1..4096");
        } else if (a == "--height" && i + 1 < argc) {
            if (!Uint(argv[++i], height, 4096) || height == 0) return Usage("--height takes 1..4096");
        } else return Usage(("unknown argument " + a).c_str());
    }
    if (fixture.empty()) return Usage("--fixture is required");
    // Counts the chosen modes. The branches below run in a fixed order and return, so two modes
    // together would silently drop one without this test.
    if (int(haveRay) + int(haveSphere) + int(view) + int(haveArc) + int(haveQueue) + int(!png.empty()) != 1)
        return Usage("give exactly one of --ray, --sphere, --view, --arc, --queue, --png");
    tools::RaycastWorld w;
    if (!w.LoadFixture(fixture)) {
        std::fprintf(stderr, "raycastcli: unknown or unreadable fixture %s\n", fixture.c_str());
        return 2;
    }
    // Boxes rest on whatever the level has below the centre.
    float floorY = 0.0f, f;
    BUVector3 p, n;
    // Casts straight down through the origin from y 50 to y -50. When nothing is met floorY stays
    // 0 and the boxes are placed at that height.
    if (w.Raycast().CastSegmentVsLevel(BUVector3(0, 50, 0), BUVector3(0, -50, 0), f, p, n)) floorY = p.y;
    w.BoxesOnFloor(boxes, floorY, fixture == "big" ? 40.0f : 8.0f);

    if (haveRay) {
        PSRayIntersectIn in = Ray(BUVector3(ray[0], ray[1], ray[2]), BUVector3(ray[3], ray[4], ray[5]), flags);
        in.fRadius = radius;
        PSRayIntersectOut out;
        if (!report) {
            PrintHit(w, w.Raycast().TestRayIntersection(in, out, nullptr), out);
            return 0;
        }
        // Report mode: every object (0x400) and triangle (0x1000) the ray meets is sent to the
        // requester, here the logic running while the ray is cast.
        in.uiFlags = (in.uiFlags | PSRayIntersectIn::kFlag_ReportObjects | PSRayIntersectIn::kFlag_ReportEnv) &
                     ~PSRayIntersectIn::kFlag_FirstContact;
        in.hRequester = PSRaycastMgrBC::kRequester_CurrentLogic;
        // Declared before the requester object, so it is destroyed after it and outlives the
        // instance's use of it.
        ReportLogic logic;
        GLLogicInstance::StaticInit();
        auto* instance = new ReportInstance(&logic);
        GOGameObj requester(0x52455054u, kGOType_GameObj);
        requester.SetLogicInstance(instance);
        // The push must come before the cast, as the requester is given as the current logic, and
        // the pop afterwards restores the stack.
        GLLogicMgrBC::PushLogicInstance(instance);
        const RayIntersectResults_e r = w.Raycast().TestRayIntersection(in, out, nullptr);
        GLLogicMgrBC::PopLogicInstance();
        PrintHit(w, r, out);
        return 0;
    }
    if (haveSphere) {
        PSSphereCastIn q;
        q.vCentre = BUVector3(sphere[0], sphere[1], sphere[2]);
        q.fRadius = sphere[3];
        q.uiObjMask = 0xFFFFFFFFu;
        q.uiEnvMask = 0xFFFFFFFFu;
        q.hRequester = PSRaycastMgrBC::kRequester_None;
        std::printf("bodies %u\n", w.Raycast().TestSphereCast(q));
        // The loop below indexes this array up to nT, so the capacity handed to the query has to
        // match its size.
        std::vector<PSEnvColTriangle*> tris(4096);
        PSGetPrimInSphere g;
        g.sphere = BUSphere(q.vCentre, q.fRadius);
        g.ppTriangles = tris.data();
        g.uiTriangleCapacity = uint32_t(tris.size());
        uint32_t nT = 0, nP = 0, nI = 0;
        w.Map()->GetPrimitivesInSphere(g, 0, 0, 0, nT, nP, nI);
        std::printf("triangles %u primitives %u instances %u\n", nT, nP, nI);
        for (uint32_t i = 0; i < nT; ++i) std::printf("triangle %u\n", w.Map()->GetTriangleIndex(tris[i]));
        return 0;
    }
    if (view) {
        const Camera c = CameraFor(fixture);
        BUPlane planes[6];
        // The tangents 0.5 and 0.4 give a view 80 wide and 64 high at a distance of 80. They are
        // independent of the picture mode's field of view.
        ViewPlanes(c.eye, c.fwd, c.right, c.up, 0.5f, 0.4f, c.reach, planes);
        std::vector<PSEnvColTriangle*> tris(16384);
        std::vector<uint32_t> cut(16384);
        uint32_t count = 0;
        w.Map()->GetEnvPrimitiveFromView(planes, 6, c.eye, count, uint32_t(tris.size()), tris.data(), cut.data(),
                                         0xFFFFFFFFu);
        std::printf("view triangles %u\n", count);
        for (uint32_t i = 0; i < count; ++i)
            std::printf("triangle %u %s\n", w.Map()->GetTriangleIndex(tris[i]), cut[i] ? "cut" : "inside");
        return 0;
    }
    if (haveArc) {
        TestArcCircleCollisionInputData a;
        // The ten numbers are used in the order of the usage text: centre, start, end, then the
        // radius.
        a.vCentre = BUVector3(arc[0], arc[1], arc[2]);
        a.vStart = BUVector3(arc[3], arc[4], arc[5]);
        a.vEnd = BUVector3(arc[6], arc[7], arc[8]);
        a.fRadius = arc[9];
        a.uiObjMask = 0xFFFFFFFFu;
        a.uiDisableMask = 0;
        a.uiExcludedMask = 0;
        float d = 0.0f;
        BUVector3 pt;
        if (w.Raycast().TestArcCircleCollision(a, d, pt))
            std::printf("arc hit distance %g point %g %g %g\n", double(d), double(pt.x), double(pt.y), double(pt.z));
        else
            std::printf("arc miss\n");
        return 0;
    }
    if (haveQueue) {
        // The same downward ray, from y 5 to y -5, is queued repeatedly. The requests are launched
        // together, and the counters are read after the launch.
        PSRayIntersectionIn r;
        r.vOrigin = BUVector3(0, 5, 0);
        r.vDelta = BUVector3(0, -10, 0);
        r.uiEnvMask = 0xFFFFFFFFu;
        r.hRequester = PSRaycastMgrBC::kRequester_None;
        for (uint32_t i = 0; i < queue; ++i) w.Raycast().QueueRequest(r);
        w.Raycast().LaunchRaycastJobs();
        std::printf("queued %u refused %u answered %u\n", w.Raycast().GetLastQueued(), w.Raycast().GetLastRefused(),
                    w.Raycast().GetLastAnswered());
        return 0;
    }
    // One ray per pixel from the camera: shaded by the hit normal against a fixed light and by
    // distance; bodies tinted warm, the level cool, misses dark.
    const Camera c = CameraFor(fixture);
    tools::TexImage img;
    img.width = width;
    img.height = height;
    img.rgba.assign(size_t(width) * height * 4, 0);
    BUVector3 light(0.4f, 0.8f, -0.45f);
    light.Normalize();
    const float aspect = float(width) / float(height);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            // Maps the pixel's centre to -1..1 and then to the view plane. With the default 160 x
            // 120 picture, x = 0 gives -0.99375 * 0.6 * 1.333, about -0.795.
            const float sx = ((float(x) + 0.5f) / float(width) * 2.0f - 1.0f) * 0.6f * aspect;
            // Flipped against x because row 0 is the top of the picture: y = 0 of 120 gives about
            // +0.595.
            const float sy = (1.0f - (float(y) + 0.5f) / float(height) * 2.0f) * 0.6f;
            BUVector3 dir = c.fwd + c.right * sx + c.up * sy;
            // Normalizing before scaling by the reach makes all rays equally long, so equal
            // fractions mean equal distances in the fog below.
            dir.Normalize();
            PSRayIntersectIn in = Ray(c.eye, dir * c.reach, 0);  // walls seen from outside stay open
            PSRayIntersectOut out;
            const RayIntersectResults_e r = w.Raycast().TestRayIntersection(in, out, nullptr);
            uint8_t* px = &img.rgba[(size_t(y) * width + x) * 4];
            px[3] = 255;
            if (r == kRayResult_None) {
                px[0] = 20, px[1] = 22, px[2] = 30;
                continue;
            }
            // Light runs from 0.25, facing away, to 1, and fog from 1 at the eye to 0.4 at full
            // reach. A dot product of 0.6 at fraction 0.5 gives 0.7 * 0.7 = 0.49, so a body's
            // pixel becomes 124, 68, 31.
            const float lambert = std::fmax(0.0f, out.vNormal.Dot(light)) * 0.75f + 0.25f;
            const float fog = 1.0f - 0.6f * out.fFraction;
            const float k = lambert * fog;
            // Level colours shift with the absolute normal so that floors and walls differ: a
            // surface facing straight up gets 0.55, 0.9, 0.8.
            const float base[3] = {r == kRayResult_Object ? 1.0f : 0.55f + 0.3f * std::fabs(out.vNormal.x),
                                   r == kRayResult_Object ? 0.55f : 0.7f + 0.2f * std::fabs(out.vNormal.y),
                                   r == kRayResult_Object ? 0.25f : 0.8f + 0.2f * std::fabs(out.vNormal.z)};
            // Clamped before the cast, because converting a float above 255 to uint8_t is
            // undefined.
            for (int ch = 0; ch < 3; ++ch) px[ch] = uint8_t(std::fmin(255.0f, 255.0f * base[ch] * k));
        }
    }
    if (!tools::WritePng(png, img)) {
        std::fprintf(stderr, "raycastcli: cannot write %s\n", png.c_str());
        // A failed write exits with 1, while bad arguments and fixtures exit with 2.
        return 1;
    }
    std::printf("wrote %s %ux%u\n", png.c_str(), width, height);
    return 0;
}
