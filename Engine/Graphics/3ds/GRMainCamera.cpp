// Main, texture and HUD cameras: GPU matrices, the camera's command buffer and its views.
#include "Engine/Graphics/3ds/GRMainCamera.h"

#include <cmath>
#include <new>

#include "BaseUtils/Math/BUVector4.h"
#include "Engine/GameObj/GOCamera.h"
#include "Engine/Graphics/3ds/GRCmdBuffer.h"
#include "Engine/Graphics/3ds/GRCmdBufferMgr.h"
#include "Engine/Graphics/3ds/GRRenderer.h"
#include "Engine/Graphics/GRGraphicsMgr.h"
#include "Engine/Graphics/GRLightsMgr.h"
#include "Engine/Graphics/GRTexture.h"
#include "Platform/Os/Log.h"

// Turns a camera's position, lens and viewport into matrices and GPU state for screens whose
// picture is stored turned by 90 degrees. A view is recorded as ViewBegin, Render, ViewEnd into
// the buffer that GRCmdBufferMgr::mspActiveCmdBuffer names at that time. SetupCam comes later,
// with the frame's buffer active, and supplies the projection the recorded commands draw with.
// Texture cameras wrap the same sequence, fitting the viewport to their texture first and copying
// the picture out at the end. They reach textures through the factory's callbacks, which may be
// unset.
const uint32_t GRMainCamera::skuiDispWidth[3] = {240, 240, 0};
const uint32_t GRMainCamera::skuiDispHeight[3] = {400, 320, 0};
GRCameraFactory::TextureResolver GRCameraFactory::spfnResolveTexture = nullptr;
GRCameraFactory::TextureGetter GRCameraFactory::spfnGetTexture = nullptr;
GRCameraFactory::TextureReleaser GRCameraFactory::spfnReleaseTexture = nullptr;

namespace {

void Zero(BUMatrix& m) {
    for (auto& row : m.m)
        for (float& v : row) v = 0.0f;
}

// Without a graphics manager the sizes fall back to 400 by 240 for the upper screen and 320 by 240
// for the lower.
float ScreenWidth(unsigned s) { return gpGraphicsMgrPtr ? float(gpGraphicsMgrPtr->GetScreenWidth(s)) : (s ? 320.0f : 400.0f); }
float ScreenHeight(unsigned s) { return gpGraphicsMgrPtr ? float(gpGraphicsMgrPtr->GetScreenHeight(s)) : 240.0f; }

// Cuts off the fraction, clamps to 8 and then to max, and rounds up to a multiple of 8: 100
// becomes 104. Rounding comes last, so the result stays within max only if max is itself a
// multiple of 8. A max of 0, as in a texture camera without a texture, gives 0.
uint32_t ClampRound8(float v, uint32_t max) {
    uint32_t u = v > 0.0f ? uint32_t(v) : 0;
    if (u < 8) u = 8;
    if (u > max) u = max;
    return (u + 7) & ~7u;
}

}  // namespace

GRMainCamera::GRMainCamera() {
    mucType = kCameraType_Main;
    mViewport = BURect(0.0f, 0.0f, ScreenWidth(0), ScreenHeight(0));
    mLeftView.SetIdentity();
    mRightView.SetIdentity();
    mLeftProj.SetIdentity();
    mRightProj.SetIdentity();
}

GRMainCamera::~GRMainCamera() {
    if (mpCmdBuffer && gpCmdBufferMgrPtr) gpCmdBufferMgrPtr->DestroyCmdBuffer(mpCmdBuffer);
    mpCmdBuffer = nullptr;
}

// Cotangent of half the field of view, which is in radians: 90 degrees gives 1, 60 degrees about
// 1.73. A field of view of 0 would divide by zero.
float GRMainCamera::LensScale() const { return std::cos(mfFov * 0.5f) / std::sin(mfFov * 0.5f); }

// The projection in the GPU's turned form: row 0 the screen's vertical axis (scale c), row 1
// its horizontal axis (c / aspect), view depth -near to clip 0 and -far to -1.
static void TurnedFrustum(BUMatrix& p, float c, float aspect, float n, float f) {
    Zero(p);
    p.m[0][0] = c;
    p.m[1][1] = c / aspect;
    // With near 1 and far 5 both depth terms are 1.25. Depth -1 gives -1.25 + 1.25 = 0, and depth
    // -5 gives -5, which divided by w = 5 is -1. Near and far must differ.
    p.m[2][2] = f / (f - n);
    p.m[2][3] = f * n / (f - n);
    p.m[3][2] = -1.0f;
}

// Mono case: the view is taken with an eye offset of 0 and both eyes get the same matrices, so
// SetupCam gives the same projection whichever eye it is asked for.
void GRMainCamera::SetupNormalMatrices() {
    mStereo.SetBaseCamera(mCameraMatrix.GetRow(3), mCameraMatrix.GetRow(0), mCameraMatrix.GetRow(1),
                          mCameraMatrix.GetRow(2));
    mStereo.ViewOf(mLeftView, 0.0f);
    mRightView = mLeftView;
    TurnedFrustum(mLeftProj, LensScale(), mfAspect, mfNear, mfFar);
    mRightProj = mLeftProj;
}

// Stereo case: hands the camera's axes, the mono frustum and the parallax limit to mStereo, which
// has to have them before CalculateMatrices derives the two eyes.
void GRMainCamera::SetupParallaxMatrices() {
    BUMatrix base;
    TurnedFrustum(base, LensScale(), mfAspect, mfNear, mfFar);
    mStereo.SetBaseCamera(mCameraMatrix.GetRow(3), mCameraMatrix.GetRow(0), mCameraMatrix.GetRow(1),
                          mCameraMatrix.GetRow(2));
    mStereo.SetBaseFrustum(base);
    // The factor stays 0 unless stereo is both allowed and set, the same two bits ChainCmdLists
    // tests before it draws the right eye separately.
    float factor = 0.0f;
    float depthLevel = 0.1f;
    if (gpGraphicsMgrPtr) {
        mStereo.SetLimitParallax(gpGraphicsMgrPtr->GetParallaxLimit());
        depthLevel = gpGraphicsMgrPtr->GetDepthLevel();
        GRDeviceMgr& d = gpGraphicsMgrPtr->GetDevice();
        const uint8_t on = GRDeviceMgr::kStereo_Allowed | GRDeviceMgr::kStereo_ModeSet;
        if ((d.GetStereoFlags() & on) == on) factor = d.GetStereoFactor();
    }
    mStereo.CalculateMatrices(mLeftProj, mLeftView, mRightProj, mRightView, depthLevel, factor);
    mLeftProj.Multiply(mLeftEyeClip, mLeftView);
    mRightProj.Multiply(mRightEyeClip, mRightView);
}

void GRMainCamera::Init(GOCamera* camera) {
    GRCamera::Init(camera);
    mStereo.Initialize();
    // Created once; a second Init keeps the buffer. If there is none, RenderScreen and
    // ChainCmdLists pass over this camera.
    if (!mpCmdBuffer && gpCmdBufferMgrPtr)
        mpCmdBuffer = gpCmdBufferMgrPtr->CreateCmdBuffer(kCmdBufferBytes, kCmdBufferRequests, false);
}

bool GRMainCamera::Update() {
    // A false result from UpdateBaseCamera ends the update early but is reported as success; only
    // a failing GRCamera::Update returns false.
    if (!UpdateBaseCamera()) return true;
    if (!GRCamera::Update()) return false;
    const unsigned s = mpGameCamera && mpGameCamera->GetScreen() ? 1 : 0;
    // The viewport may reach at most to the screen's edge: starting at x = 100 it can be 300 wide
    // on the upper screen and 220 on the lower. ResetViewport relies on this for its unsigned
    // subtractions.
    const float w = ScreenWidth(s) - mViewport.x;
    const float h = ScreenHeight(s) - mViewport.y;
    if (mViewport.width > w) mViewport.width = w;
    if (mViewport.height > h) mViewport.height = h;
    return true;
}

void GRMainCamera::Render() {
    // The lights this camera may show, before anything of it draws.
    if (gpLightsMgr) gpLightsMgr->UpdateCamera(this);
    // The mask is the value of kPass_Main. The passes record into the active buffer, so ViewBegin
    // must have prepared it.
    if (gpGraphicsMgrPtr) gpGraphicsMgrPtr->RenderCam(this, 0x00FFFFFF);
}

// Writes to the active buffer, not to the camera's own, so that one recording can be replayed with
// either eye's projection.
void GRMainCamera::SetupCam(unsigned eye) {
    GRCmdBuffer* b = GRCmdBufferMgr::mspActiveCmdBuffer;
    if (!b) return;
    const BUMatrix& p = eye == 0 ? mLeftProj : mRightProj;
    const float base[4] = {eye == 0 ? 5.0f : 8.0f, 0.0f, 0.0f, 0.0f};
    b->SetVShaderConstantF(0, base, 1);
    b->SetVShaderConstantF(1, &p.m[0][0], 4);
}

void GRMainCamera::ResetViewport(uint32_t targetWidth, uint32_t targetHeight) {
    GRCmdBuffer* b = GRCmdBufferMgr::mspActiveCmdBuffer;
    if (!b) return;
    const unsigned s = gpGraphicsMgrPtr && gpGraphicsMgrPtr->GetCurrentScreen() ? 1 : 0;
    const uint32_t x = uint32_t(mViewport.x), y = uint32_t(mViewport.y);
    const uint32_t w = uint32_t(mViewport.width), h = uint32_t(mViewport.height);
    GRCacheRect r;
    // The screen's y axis runs along the target's width and its x axis along the height, both
    // counted from the far edge. On a 240 by 400 target, a viewport at (100, 20) of 200 by 100
    // becomes x = 120, y = 100, width 100, height 200. The values are unsigned, so y + h must not
    // exceed the target's width nor x + w its height, or they wrap around.
    r.uiX = targetWidth - y - h;
    r.uiY = targetHeight - x - w;
    r.uiWidth = h < skuiDispWidth[s] ? h : skuiDispWidth[s];
    r.uiHeight = w < skuiDispHeight[s] ? w : skuiDispHeight[s];
    b->GetCache().SetViewport(r);
    b->GetCache().SetScissor(true, r);
}

void GRMainCamera::SetupFragLightMtx() {
    if (!gpGraphicsMgrPtr) return;
    const BUVector3 p = mCameraMatrix.GetRow(3);
    // Rebuilds an orthonormal view basis from the camera's rows 1 and 2, which must not be
    // parallel. y needs no normalising, being the cross product of two perpendicular unit vectors.
    BUVector3 z = -mCameraMatrix.GetRow(2);
    z.Normalize();
    BUVector3 x = mCameraMatrix.GetRow(1) ^ z;
    x.Normalize();
    const BUVector3 y = z ^ x;
    // These offsets move the camera's own position to the origin of the light space.
    const float tx = -p.Dot(x), ty = -p.Dot(y), tz = -p.Dot(z);
    BUVector4 rows[3];
    // The first two rows depend on the screen being recorded: (y, x) for the lower, (-x, y) for
    // the upper. muiCurrentScreen must therefore be right before ViewBegin.
    if (gpGraphicsMgrPtr->GetCurrentScreen()) {
        rows[0] = BUVector4(y.x, y.y, y.z, ty);
        rows[1] = BUVector4(x.x, x.y, x.z, tx);
    } else {
        rows[0] = BUVector4(-x.x, -x.y, -x.z, -tx);
        rows[1] = BUVector4(y.x, y.y, y.z, ty);
    }
    rows[2] = BUVector4(z.x, z.y, z.z, tz);
    gpGraphicsMgrPtr->SetFragLightMatrix(rows);
}

void GRMainCamera::ViewBegin() {
    GRCmdBuffer* b = GRCmdBufferMgr::mspActiveCmdBuffer;
    if (b) {
        // The view starts from known GPU state.
        b->GetCache().Invalidate();
        GRCmdBufferMgr::InitDefaultStates(b);
    }
    GRCamera::ViewBegin();
    SetupFragLightMtx();
    if (!b || !gpGraphicsMgrPtr) return;
    const uint32_t c = gpGraphicsMgrPtr->GetClearColor(gpGraphicsMgrPtr->GetCurrentScreen());
    // Moves the top byte to the bottom: 0x11223344 becomes 0x22334411.
    const uint32_t reordered = (c >> 24) | (c << 8);
    GRRenderer::ClearDepthAndColor(mViewport, reordered, 1.0f);
    const GRDeviceMgr::RenderTarget& t = gpGraphicsMgrPtr->GetDevice().GetColorTarget();
    // Set after the clear, so the view's draws start with this camera's viewport and scissor.
    ResetViewport(t.uiWidth, t.uiHeight);
}

void GRMainCamera::ViewEnd() {
    // States that are still only in the cache would be missing from the recorded list, so they are
    // written before RenderScreen closes the buffer.
    if (GRCmdBuffer* b = GRCmdBufferMgr::mspActiveCmdBuffer) b->WriteDirtyStates(false);
}

GRTextureCamera::GRTextureCamera(void* resource, const BURect* rect) {
    mucType = kCameraType_Texture;
    if (resource) {
        const GRTexture* t = GRCameraFactory::spfnGetTexture ? GRCameraFactory::spfnGetTexture(resource) : nullptr;
        // Only a loaded texture in the colour buffer's format can take the copies.
        if (t && t->IsRenderTarget() && t->GetData()) {
            mpTextureRes = resource;
        } else if (GRCameraFactory::spfnReleaseTexture) {
            // The reference is given back here and mpTextureRes stays null, so the destructor does
            // not release it a second time.
            GRCameraFactory::spfnReleaseTexture(resource);
        }
    }
    mViewport = BURect(0.0f, 0.0f, ScreenWidth(0), ScreenHeight(0));
    if (rect) {
        // rect holds fractions of the upper screen, and its x and y are not used: a width of 0.5
        // gives 200 pixels, which a 128-pixel texture then limits to 128.
        mViewport.width *= rect->width;
        mViewport.height *= rect->height;
    }
    const GRTexture* texture = GetTexture();
    if (!texture) return;
    muiSavedWidth = texture->GetWidth();
    muiSavedHeight = texture->GetHeight();
    const float tw = float(muiSavedWidth), th = float(muiSavedHeight);
    mViewport.width = mViewport.width < 8.0f ? 8.0f : (mViewport.width > tw ? tw : mViewport.width);
    mViewport.height = mViewport.height < 8.0f ? 8.0f : (mViewport.height > th ? th : mViewport.height);
}

GRTextureCamera::~GRTextureCamera() {
    if (!mpTextureRes) return;
    // The size is restored before the release, after which this camera no longer holds the
    // texture.
    if (GRTexture* t = GetTexture()) t->SetSize(muiSavedWidth, muiSavedHeight);
    if (GRCameraFactory::spfnReleaseTexture) GRCameraFactory::spfnReleaseTexture(mpTextureRes);
}

GRTexture* GRTextureCamera::GetTexture() const {
    return mpTextureRes && GRCameraFactory::spfnGetTexture ? GRCameraFactory::spfnGetTexture(mpTextureRes) : nullptr;
}

void GRTextureCamera::Init(GOCamera* camera) {
    GRMainCamera::Init(camera);
    muiFlags |= kFlag_Active;
}

// The viewport is moved to the corner and sized to multiples of 8 before the base class clears and
// sets the scissor with it. ViewEnd copies the same rectangle.
void GRTextureCamera::ViewBegin() {
    mViewport.x = mViewport.y = 0.0f;
    mViewport.width = float(ClampRound8(mViewport.width, muiSavedWidth));
    mViewport.height = float(ClampRound8(mViewport.height, muiSavedHeight));
    GRMainCamera::ViewBegin();
}

void GRTextureCamera::ViewEnd() {
    GRTexture* t = GetTexture();
    // The copy goes ahead of the base class's ViewEnd, while the camera's buffer is still active.
    if (t && gpGraphicsMgrPtr) gpGraphicsMgrPtr->GetDevice().CopyRBToTexture(t, mViewport);
    GRMainCamera::ViewEnd();
}

GRHudCamera::GRHudCamera() {
    mucType = kCameraType_HUD;
    mfNear = 0.05f;
    mfFar = 1000.0f;
}

GRCameraBC* GRCameraFactory::CreateCamera(CameraTypes_e type, unsigned texture, const BURect* rect) {
    if (type == kCameraType_Main) return new (std::nothrow) GRMainCamera;
    if (type != kCameraType_Texture) return nullptr;
    // A missing resolver or an unknown handle gives null, and the camera is still created, just
    // without a texture. Otherwise this takes a reference that the constructor takes over. If the
    // allocation fails the constructor never runs, which is why the release below is needed.
    void* resource = spfnResolveTexture ? spfnResolveTexture(texture) : nullptr;
    GRTextureCamera* camera = new (std::nothrow) GRTextureCamera(resource, rect);
    // No camera: the reference goes back at once.
    if (!camera && resource && spfnReleaseTexture) spfnReleaseTexture(resource);
    return camera;
}
