// Facade table APICamera: the entry bodies.
#include "Engine/GameLogic/GLAPICamera.h"

#define VK_API_SERVICE Camera
#include "Engine/GameLogic/GLAPITableImpl.h"

#include <cmath>
#include <cstring>

#include "Engine/GameLogic/GLAPI3DS.h"
#include "Engine/GameObj/GOGameObjMgr.h"
#include "Engine/Graphics/GRCamera.h"
#include "Engine/Graphics/GRCameraMgr.h"
#include "Engine/Resources/RZResourceMgr.h"

namespace {

constexpr uint32_t kModeBits = GRCameraBC::kCamMode_Ortho | GRCameraBC::kCamMode_Stereo | GRCameraBC::kCamMode_Zoom;
constexpr uint32_t kFxBloom = 0x1;
constexpr uint32_t kFxFog = 0x2;
constexpr uint32_t kFxHalo = 0x4;

bool IsStereo(const GOCamera& c) { return (c.GetCameraFlags() & GRCameraBC::kCamMode_Stereo) != 0; }

void SetFxBit(GOCamera& c, uint32_t bit, bool on) {
    c.SetPostFxEnable(on ? (c.GetPostFxEnable() | bit) : (c.GetPostFxEnable() & ~bit));
}

GRCamera* BuiltCamera(const GOCamera& c) {
    return gpCameraMgrPtr != nullptr ? gpCameraMgrPtr->FindGRCamera(&c, kCameraType_Any) : nullptr;
}

// Four floats in one register: the per-point arithmetic below works on x, y, z side by side,
// each lane rounding exactly as its own scalar operation would.
typedef float Float4 __attribute__((vector_size(16)));

// What a projection needs of a camera, derived from its world matrix and lens: the cofactor
// columns of the matrix's rotation part and the reciprocal of its determinant (inverting the
// affine matrix), and the projection's scales. Kept per thread for the last camera state
// projected through: game code projects many points through one camera per frame, and one
// compare of the camera's state stamp tells whether they still hold.
// Plain data only (no initialisers): the per-thread copy is zero-filled without a guard.
struct CameraLens {
    // Lane i of vInvX, vInvY, vInvZ: the x, y, z of cofactor column i (lane 3 zero), so that
    // v = (p - t).inverse(A) is three products summed in the order of a dot product.
    Float4 vInvX, vInvY, vInvZ;
    Float4 vT;  // the matrix's translation row, lane 3 zero
    // Perspective: x, y, z scales and the z bias; orthographic: x, y scales.
    Float4 vScale, vBias;
    const GOCamera* pCamera;
    uint64_t uiStamp;  // the camera's state stamp the values were derived at
    float fNear, fFar;
    float fInvDet;
    float fOrthoDepth, fOrthoBias;  // orthographic depth: z / (far - near) + near / (near - far)
    uint32_t uiOrtho;
    bool bAffine;  // false: singular rotation part, the point is used as it is
};

// Current when derived from this camera at its present state: the stamp moves on with every
// change of its frame, projection settings, screen or aspect ratio, and no other object
// holds the same stamp (one at the same address included).
bool SameInputs(const CameraLens& l, const GOCamera& c) { return l.pCamera == &c && l.uiStamp == c.GetStateStamp(); }

[[gnu::noinline]] void Derive(CameraLens& l, const GOCamera& c) {
    l.pCamera = &c;
    l.uiStamp = c.GetStateStamp();
    const float aspect = c.GetAspectRatio();
    const BUMatrix& world = c.GetWorldMatrix();
    const BUVector3 t = world.GetRow(3);
    l.vT = Float4{t.x, t.y, t.z, 0.0f};
    const float n = c.GetNear(), f = c.GetFar();
    l.fNear = n;
    l.fFar = f;
    l.uiOrtho = c.GetCameraFlags() & GRCameraBC::kCamMode_Ortho;
    // The world matrix is affine (p = v.A + t): v = (p - t).inverse(A), with inverse(A) from
    // the cross products of A's rows.
    const BUVector3 r0 = world.GetRow(0), r1 = world.GetRow(1), r2 = world.GetRow(2);
    const BUVector3 c0 = r1 ^ r2, c1 = r2 ^ r0, c2 = r0 ^ r1;
    l.vInvX = Float4{c0.x, c1.x, c2.x, 0.0f};
    l.vInvY = Float4{c0.y, c1.y, c2.y, 0.0f};
    l.vInvZ = Float4{c0.z, c1.z, c2.z, 0.0f};
    const float det = r0.Dot(c0);
    l.bAffine = det != 0.0f;
    l.fInvDet = l.bAffine ? 1.0f / det : 0.0f;
    if (l.uiOrtho != 0) {
        const GOCameraRect rect = c.GetViewRect();
        l.vScale = Float4{2.0f / (rect.fRight - rect.fLeft), 2.0f / (rect.fBottom - rect.fTop), 0.0f, 0.0f};
        l.vBias = Float4{0.0f, 0.0f, 0.0f, 0.0f};
        l.fOrthoDepth = f - n;
        l.fOrthoBias = n / (n - f);
    } else {
        const float half = c.GetFieldOfView() * 0.5f;
        const float cot = std::cos(half) / std::sin(half);
        l.vScale = Float4{cot / aspect, cot, f / (f - n), 0.0f};
        l.vBias = Float4{0.0f, 0.0f, n * f / (f - n), 0.0f};
        l.fOrthoDepth = 0.0f;
        l.fOrthoBias = 0.0f;
    }
}

thread_local CameraLens tlLens;

// Inlined into WorldToScreen: the per-point work is a few dozen instructions, a call more is
// a sizeable share of it.
[[gnu::always_inline]] inline void ProjectWith(const CameraLens& l, const BUVector3& point, bool unclamped,
                                               BUVector3& result) {
    const Float4 d = Float4{point.x, point.y, point.z, 0.0f} - l.vT;
    Float4 v;
    if (l.bAffine) [[likely]] {
        v = (d[0] * l.vInvX + d[1] * l.vInvY + d[2] * l.vInvZ) * l.fInvDet;
    } else {
        v = d;
    }
    const float n = l.fNear;
    bool behind = false;
    if (v[2] < n + 0.01f) [[unlikely]] {
        float z = v[2];
        if (z < n - 0.01f) z -= 0.1f;
        v = Float4{-v[0], -v[1], 2.0f * n - z, 0.0f};
        behind = true;
    }
    // x, y and z before the division by w: w is v.z in perspective, 1 (no division) in
    // orthographic projection.
    Float4 q = v * l.vScale;
    if (l.uiOrtho != 0) {
        q[2] = v[2] / l.fOrthoDepth + l.fOrthoBias;
    } else {
        q = (q - l.vBias) / v[2];
    }
    if (behind) {
        q[1] = -q[1];
        q[2] = -q[2];
    }
    // x and y limited to -1..1 and mapped to 0..1 side by side (0.5 + -0.5 * y rounds as
    // 0.5 - 0.5 * y does); z as it is.
    Float4 xy = q;
    if (!unclamped) {
        const Float4 lo = {-1.0f, -1.0f, -1.0f, -1.0f}, hi = {1.0f, 1.0f, 1.0f, 1.0f};
        xy = xy < lo ? lo : (xy > hi ? hi : xy);
    }
    xy = Float4{0.5f, 0.5f, 0.0f, 0.0f} + Float4{0.5f, -0.5f, 0.0f, 0.0f} * xy;
    result = BUVector3(xy[0], xy[1], q[2]);
}

[[gnu::always_inline]] inline void Project(const GOCamera& camera, const BUVector3& point, bool unclamped,
                                           BUVector3& result) {
    CameraLens& lens = tlLens;
    if (!SameInputs(lens, camera)) [[unlikely]] Derive(lens, camera);
    ProjectWith(lens, point, unclamped, result);
}

// WorldToScreen through the general resolution (any handle or query, tracing, a lens to
// derive first).
[[gnu::noinline]] void WorldToScreenResolved(GameObjHandle h, GetObjParams* p, const BUVector3& point, uint32_t flags,
                                             BUVector3& result) {
    const GOCamera* c = GLAPINext<GOCamera>(h, p, nullptr);
    if (c == nullptr) {
        result = BUVector3(0.0f, 0.0f, -1.0f);
        return;
    }
    Project(*c, point, (flags & 1u) != 0, result);
}

}  // namespace

void GLAPICameraProject(const GOCamera& camera, const BUVector3& point, bool unclamped, BUVector3& result) {
    Project(camera, point, unclamped, result);
}

void GLAPICamera::SetNearClipping(GameObjHandle h, GetObjParams* p, float d) {
    if (!(d > 0.0f)) return;
    ForEach<GOCamera>(h, p, [d](GOCamera& c) { c.SetNearFar(d, c.GetFar()); });
}

float GLAPICamera::GetNearClipping(GameObjHandle h, GetObjParams* p) {
    return ForFirst<GOCamera>(h, p, -1.0f, [](GOCamera& c) { return c.GetNear(); });
}

void GLAPICamera::SetFarClipping(GameObjHandle h, GetObjParams* p, float d) {
    if (!(d > 0.0f)) return;
    ForEach<GOCamera>(h, p, [d](GOCamera& c) {
        if (d > c.GetNear()) c.SetNearFar(c.GetNear(), d);
    });
}

float GLAPICamera::GetFarClipping(GameObjHandle h, GetObjParams* p) {
    return ForFirst<GOCamera>(h, p, -1.0f, [](GOCamera& c) { return c.GetFar(); });
}

void GLAPICamera::SetFOVAngle(GameObjHandle h, GetObjParams* p, float fov) {
    ForEach<GOCamera>(h, p, [fov](GOCamera& c) { c.SetFieldOfView(fov); });
}

float GLAPICamera::GetFOVAngle(GameObjHandle h, GetObjParams* p) {
    return ForFirst<GOCamera>(h, p, -1.0f, [](GOCamera& c) { return c.GetFieldOfView(); });
}

void GLAPICamera::SetAspectRatio(GameObjHandle h, GetObjParams* p, float r) {
    ForEach<GOCamera>(h, p, [r](GOCamera& c) { c.SetAspectRatio(r); });
}

float GLAPICamera::GetAspectRatio(GameObjHandle h, GetObjParams* p) {
    return ForFirst<GOCamera>(h, p, -1.0f, [](GOCamera& c) { return c.GetAspectRatio(); });
}

void GLAPICamera::SetViewRect(GameObjHandle h, GetObjParams* p, const BURect& rect) {
    const BURect r = rect;
    for (float v : {r.x, r.y, r.width, r.height}) {
        if (!(v >= 0.0f && v <= 1.0f)) return;
    }
    const GOCameraRect edges{r.x, r.y, r.x + r.width, r.y + r.height};
    ForEach<GOCamera>(h, p, [&edges](GOCamera& c) {
        const GOCameraRect& old = c.GetViewRect();
        if (old.fLeft == edges.fLeft && old.fTop == edges.fTop && old.fRight == edges.fRight &&
            old.fBottom == edges.fBottom) {
            return;
        }
        c.SetViewRect(edges);
    });
}

void GLAPICamera::GetViewRect(GameObjHandle h, GetObjParams* p, BURect& rect) {
    rect = ForFirst<GOCamera>(h, p, BURect(0.0f, 0.0f, 1.0f, 1.0f), [](GOCamera& c) {
        const GOCameraRect& e = c.GetViewRect();
        return BURect(e.fLeft, e.fTop, e.fRight - e.fLeft, e.fBottom - e.fTop);
    });
}

void GLAPICamera::SetRenderCam(GameObjHandle h, GetObjParams* p, uint32_t index) {
    ForFirst<GOCamera>(h, p, 0, [index](GOCamera& c) {
        if (!c.IsRunning() && gpGameObjMgrPtr != nullptr) gpGameObjMgrPtr->RequestObjActivation(&c, kGORequest_Activate);
        if (gpCameraMgrPtr != nullptr) gpCameraMgrPtr->SetRenderCam(&c, index);
        return 0;
    });
}

GameObjHandle GLAPICamera::GetRenderCam(uint32_t index) {
    if (gpCameraMgrPtr == nullptr || index >= 2) return 0xFFFFFFFFu;
    GOCamera* c = gpCameraMgrPtr->GetRenderGameCamera(index);
    return c != nullptr ? c->GetHandle() : 0xFFFFFFFFu;
}

void GLAPICamera::SetMode(GameObjHandle h, GetObjParams* p, CamTypes_e type) {
    uint32_t bit = 0;
    if (type == kCamType_Ortho) bit = GRCameraBC::kCamMode_Ortho;
    else if (type == kCamType_Stereo) bit = GRCameraBC::kCamMode_Stereo;
    else if (type == kCamType_Zoom) bit = GRCameraBC::kCamMode_Zoom;
    ForEach<GOCamera>(h, p, [bit](GOCamera& c) { c.SetCameraFlags((c.GetCameraFlags() & ~kModeBits) | bit); });
}

void GLAPICamera::SetClipCam(GameObjHandle h, GetObjParams* p, GameObjHandle clipH, GetObjParams* clipP) {
    if (!ForFirst<GOCamera>(h, p, false, [](GOCamera&) { return true; })) return;
    const GameObjHandle clip = ForFirst(clipH, clipP, 0xFFFFFFFFu, [](GOGameObj& o) { return o.GetHandle(); });
    ForEach<GOCamera>(h, p, [clip](GOCamera& c) { c.SetClipCam(clip); });
}

void GLAPICamera::WorldToScreen_Deprecated(GameObjHandle h, GetObjParams* p, const BUVector3& point, BUVector3& result) {
    WorldToScreen(h, p, point, 1u, result);
}

void GLAPICamera::SetRenderCamMask(GameObjHandle h, GetObjParams* p, uint32_t mask) {
    ForEach<GOCamera>(h, p, [mask](GOCamera& c) { c.SetRenderCamMask(mask); });
}

uint32_t GLAPICamera::GetRenderCamMask(GameObjHandle h, GetObjParams* p) {
    return ForFirst<GOCamera>(h, p, 0u, [](GOCamera& c) { return c.GetRenderCamMask(); });
}

void GLAPICamera::ResetLODTransition(GameObjHandle h, GetObjParams* p) {
    ForEach<GOCamera>(h, p, [](GOCamera& c) {
        if (gpCameraMgrPtr == nullptr) return;
        unsigned slot;
        if (gpCameraMgrPtr->GetRenderGameCamera(1) == &c) slot = 1;
        else if (gpCameraMgrPtr->GetRenderGameCamera(0) == &c) slot = 0;
        else return;
        GRCameraMgr::ResetTransitions(slot);
    });
}

void GLAPICamera::SetLODTransitionResetDistance(GameObjHandle h, GetObjParams* p, float distance) {
    const float d2 = distance * distance;
    ForEach<GOCamera>(h, p, [d2](GOCamera& c) {
        c.SetLODResetDistanceSq(d2);
        if (GRCamera* g = BuiltCamera(c)) g->mfLODResetDistanceSq = d2;
    });
}

bool GLAPICamera::PostFxGetBloom_Deprecated(GameObjHandle h, GetObjParams* p, PostFx_HDR& r) {
    return PostFxGetBloom(h, p, r);
}

void GLAPICamera::PostFxSetBloom_Deprecated(GameObjHandle h, GetObjParams* p, const PostFx_HDR* r) {
    PostFxSetBloom(h, p, r);
}

bool GLAPICamera::PostFxGetFog(GameObjHandle h, GetObjParams* p, PostFx_Fog& r) {
    return ForFirst<GOCamera>(h, p, false, [&r](GOCamera& c) {
        r = c.GetFog();
        return (c.GetPostFxEnable() & kFxFog) != 0;
    });
}

void GLAPICamera::PostFxSetFog(GameObjHandle h, GetObjParams* p, const PostFx_Fog* r) {
    ForEach<GOCamera>(h, p, [r](GOCamera& c) {
        if (r != nullptr) c.SetFog(*r);
        SetFxBit(c, kFxFog, r != nullptr);
    });
}

void GLAPICamera::StereoSetEyeSeparation(GameObjHandle h, GetObjParams* p, float s) {
    ForEach<GOCamera>(h, p, [s](GOCamera& c) {
        if (IsStereo(c)) c.SetEyeSeparation(s);
    });
}

float GLAPICamera::StereoGetEyeSeparation(GameObjHandle h, GetObjParams* p) {
    return ForFirst<GOCamera>(h, p, 0.0f, [](GOCamera& c) { return IsStereo(c) ? c.GetEyeSeparation() : 0.0f; });
}

void GLAPICamera::StereoSetFocalDistance(GameObjHandle h, GetObjParams* p, float d) {
    ForEach<GOCamera>(h, p, [d](GOCamera& c) {
        if (IsStereo(c)) c.SetFocalDistance(d);
    });
}

float GLAPICamera::StereoGetFocalDistance(GameObjHandle h, GetObjParams* p) {
    return ForFirst<GOCamera>(h, p, 0.0f, [](GOCamera& c) { return IsStereo(c) ? c.GetFocalDistance() : 0.0f; });
}

bool GLAPICamera::PostFxGetHalo(GameObjHandle h, GetObjParams* p, PostFx_Halo& r) {
    return ForFirst<GOCamera>(h, p, false, [&r](GOCamera& c) {
        r = c.GetPostFxHalo();
        return (c.GetPostFxEnable() & kFxHalo) != 0;
    });
}

void GLAPICamera::PostFxSetHalo(GameObjHandle h, GetObjParams* p, const PostFx_Halo* r) {
    ForEach<GOCamera>(h, p, [r](GOCamera& c) {
        if (r == nullptr) {
            SetFxBit(c, kFxHalo, false);
            return;
        }
        c.SetPostFxHalo(*r);
        SetFxBit(c, kFxHalo, r->fOpacity > 0.0f && r->fBlurStrength > 0.0f);
    });
}

void GLAPICamera::StereoSetEyeColorizationTextures(GameObjHandle h, GetObjParams* p, ResourceHandle left,
                                                   ResourceHandle right) {
    RZResource* tex[2] = {};
    if (gpResourceMgrPtr != nullptr) {
        tex[0] = gpResourceMgrPtr->GetResourceByHandle(left);
        tex[1] = gpResourceMgrPtr->GetResourceByHandle(right);
    }
    ForEach<GOCamera>(h, p, [&tex](GOCamera& c) {
        c.SetColorizationTexture(0, tex[0]);
        c.SetColorizationTexture(1, tex[1]);
    });
    for (RZResource* t : tex) {
        if (t != nullptr) t->Release();
    }
}

bool GLAPICamera::IsSphereInFrustum(GameObjHandle h, GetObjParams* p, const BUVector3& centre, float radius) {
    const BUVector3 c0 = centre;
    return ForFirst<GOCamera>(h, p, false, [&c0, radius](GOCamera& c) {
        const GRCamera* g = BuiltCamera(c);
        if (g == nullptr) return false;
        const uint32_t count = g->muiPlaneCount < 12 ? g->muiPlaneCount : 12;
        for (uint32_t i = 0; i < count; ++i) {
            const BUPlane& pl = g->maPlanes[i];
            if (pl.normal.x * c0.x + pl.normal.y * c0.y + pl.normal.z * c0.z + pl.d > radius) return false;
        }
        return true;
    });
}

uint32_t GLAPICamera::SetRenderToTextureCamera(GameObjHandle h, GetObjParams* p, ResourceHandle texture,
                                               const BURect* rect) {
    return ForFirst<GOCamera>(h, p, 0xFFFFFFFFu, [texture, rect](GOCamera& c) {
        return gpCameraMgrPtr != nullptr ? gpCameraMgrPtr->SetTextureCam(&c, texture, rect) : 0xFFFFFFFFu;
    });
}

void GLAPICamera::SetCamScreen(GameObjHandle h, GetObjParams* p, Screens_e screen) {
    if (uint32_t(screen) > 1) return;
    ForEach<GOCamera>(h, p, [screen](GOCamera& c) { c.SetScreen(uint8_t(screen)); });
}

void GLAPICamera::SetDrawMask(GameObjHandle h, GetObjParams* p, uint32_t window, bool a, bool b) {
    ForEach<GOCamera>(h, p, [window, a, b](GOCamera& c) { c.SetDrawMask(window, a, b); });
}

Screens_e GLAPICamera::GetCamScreen(GameObjHandle h, GetObjParams* p) {
    return ForFirst<GOCamera>(h, p, kScreen_Upper, [](GOCamera& c) { return Screens_e(c.GetScreen()); });
}

// The result is written once, straight from the projection (no copies through temporaries:
// a 12-byte vector stored piecewise and read back whole stalls the store forwarding).
// The commonest call (an object handle naming a live camera whose lens this thread derived
// at its present state, tracing off) runs straight through without a call or a saved
// register; the same resolution as GLAPINext, done inline. Anything else goes the general way.
void GLAPICamera::WorldToScreen(GameObjHandle h, GetObjParams* p, const BUVector3& point, uint32_t flags,
                                BUVector3& result) {
    if ((h & 0x80000000u) == 0 && !gbGLAPITrace) [[likely]] {
        GOGameObj* o = GOGameObjMgrBC::sHandles.Get(h);
        if (o != nullptr && !o->IsDying() && o->GetType() == kGOType_Camera) [[likely]] {
            const GOCamera& c = static_cast<const GOCamera&>(*o);
            if (SameInputs(tlLens, c)) [[likely]] {
                if (p != nullptr) p->mpHeldObj = o;
                ProjectWith(tlLens, point, (flags & 1u) != 0, result);
                return;
            }
        }
    }
    WorldToScreenResolved(h, p, point, flags, result);
}

bool GLAPICamera::PostFxGetBloom(GameObjHandle h, GetObjParams* p, PostFx_HDR& r) {
    return ForFirst<GOCamera>(h, p, false, [&r](GOCamera& c) {
        r.fIntensity = c.GetPostFxHDR().fIntensity;
        return (c.GetPostFxEnable() & kFxBloom) != 0;
    });
}

void GLAPICamera::PostFxSetBloom(GameObjHandle h, GetObjParams* p, const PostFx_HDR* r) {
    ForEach<GOCamera>(h, p, [r](GOCamera& c) {
        if (r != nullptr) {
            PostFx_HDR hdr = c.GetPostFxHDR();
            hdr.fIntensity = r->fIntensity;
            c.SetPostFxHDR(hdr);
        }
        SetFxBit(c, kFxBloom, r != nullptr);
    });
}

void GLAPICamera::Set3DSParallax_Deprecated(float limit, float depthLevel) { GLAPI3DS::Set3DSParallax(limit, depthLevel); }
