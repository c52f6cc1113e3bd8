// HUDWindow: one window of a package's HUD window library with its parameter records (base,
// text, 2D image and 3D view parts) as the library builds them; the HUD framework gives the
// windows their behaviour and drawing.
#pragma once

#include <atomic>
#include <cstdint>

#include "Engine/Hud/HUDHandles.h"

class BUStream;
class LDChunk;
class RZRefResourceArrayRef;
class HUDTextWindow;
class HUD2DWindow;
class HUD3DWindow;
class RZResource;

// Base window parameters (tag 0xC3D40004, size 144).
struct HUDWndLoadParam {
    static constexpr uint32_t kTag = 0xC3D40004u;
    static constexpr uint32_t kSize = 144;
    HUDWndHandle hHandle = kInvalidHUDWndHandle;
    float afPosition[4] = {};  // x, y, width, height
    float afClip[4] = {};
    uint32_t uiParent = kInvalidHUDWndHandle;  // parent name CRC, or a screen root (-2, -3)
    uint32_t uiPriority = 0;
    float afColours[16] = {};  // four corners, RGBA
    float fRotation = 0.0f;
    float afPivot[2] = {};
    float afAnchor[2] = {};
    uint32_t uiFlags = 0;
    uint32_t uiScreen = 0;
    float fLast = 0.0f;
    uint32_t auiAnchor[2] = {};  // horizontal (0 left, 1 centre, 2 right), vertical (0 top, 1 centre, 2 bottom)
    float fDepth = 0.0f;
};

// Text part (tag 0xC3D40005, size 76).
struct HUDTextWndLoadParam {
    static constexpr uint32_t kTag = 0xC3D40005u;
    static constexpr uint32_t kSize = 76;
    uint32_t hStyle = 0xFFFFFFFFu;  // resource handle; -1 with bDefaultStyle: the HUD's default
    bool bDefaultStyle = false;
    float afMargins[4] = {};
    StringHandle hString = kInvalidStringHandle;
    uint32_t uiFitLines = 0;
    float fMaxScale = 0.0f, fMinScale = 0.0f, fMaxWidth = 0.0f, fMaxHeight = 0.0f;
    uint32_t uiHAlign = 0, uiVAlign = 0;
    float afColour[4] = {};  // RGBA, each byte / 255
};

// 2D image part (tag 0xC3D40006, size 92).
struct HUD2dWndLoadParam {
    static constexpr uint32_t kTag = 0xC3D40006u;
    static constexpr uint32_t kSize = 92;
    uint32_t hTexture = 0xFFFFFFFFu, hMask = 0xFFFFFFFFu, hSprite = 0xFFFFFFFFu;
    float afTexCoords[8] = {};
    float afMaskCoords[8] = {};
    bool bWrap = false, bMirrorH = false, bMirrorV = false, bMaskMirrorH = false, bMaskMirrorV = false;
};

// 3D view part (tag 0xC3D40007, size 40).
struct HUD3dWndLoadParam {
    static constexpr uint32_t kTag = 0xC3D40007u;
    static constexpr uint32_t kSize = 40;
    uint32_t hObject = 0xFFFFFFFFu;
    float afScaling[3] = {};
    float fFieldOfView = 0.0f;
    float afCentre[2] = {};
    float fFactor = 1.0f;
    uint32_t uiObjectCRC = 0xFFFFFFFFu;
};

class HUDWindow {
public:
    // Window flags the library and the package set.
    enum : uint32_t {
        kFlag_Visible = 0x1,
        kFlag_ScreenRelative = 0x2,
        kFlag_Clip = 0x4,
        kFlag_ClipParent = 0x8,
        kFlag_Wide = 0x20,
        kFlag_RunTime = 0x80,
        kFlag_Background = 0x40,
        kFlag_HitTest = 0x100,
        kFlag_InheritMask = 0x200,
        kFlag_Active = 0x400,  // enabled
        kFlag_ModulateByParent = 0x1000,
        kFlag_ModulateDescendants = 0x8000,
        kFlag_LoadedAtLoad = 0x80000,  // the streamed data was requested at package load
        kFlag_Root = 0x100000,
    };

    explicit HUDWindow(const HUDWndLoadParam& params);
    ~HUDWindow();
    HUDWindow(const HUDWindow&) = delete;
    HUDWindow& operator=(const HUDWindow&) = delete;

    // New base parameters for an existing window.
    void SetWndParams(const HUDWndLoadParam& params);
    // Creates the attribute from the record or gives the existing one the record (the 3D
    // object's name CRC is kept only by a new attribute). False without memory.
    bool SetText(const HUDTextWndLoadParam& p);
    bool Set2D(const HUD2dWndLoadParam& p);
    bool Set3D(const HUD3dWndLoadParam& p);

    // Reads the window's reference list (chunk 5020); false on a bad chunk.
    bool LoadRefResourceArray(LDChunk& chunk, BUStream& stream);
    // Resolves the referenced resources (and, in the framework, the 3D object and text).
    void ResolveCRC();
    // One more user of the referenced resources' streamed data; the first requests it (at once
    // when immediate, which also marks the window with flag 0x80000).
    void LoadUsedResourcesDiscardableData(bool immediate);
    // One user fewer; the last requests the unload.
    void UnloadUsedResourcesDiscardableData();
    // True without referenced resources, else whether their streamed data is loaded.
    bool IsUsedResourcesDiscardableDataLoaded();
    int32_t GetDiscardableUsers() const { return miDiscardableUsers.load(std::memory_order_acquire); }
    // Finishes a loaded window: attaches it under the parent its record names (a name CRC, or
    // a screen root; an unknown name gives the upper root) and formats its text.
    void PostInit();

    // Tree: children are kept in ascending priority, equal priorities in insertion order.
    // detach unlinks the child from a previous parent first.
    void AddChild(HUDWindow* child, bool detach);
    // 1 when child was a child of this window and is now unlinked.
    int RemoveChild(HUDWindow* child);
    void SetPriority(uint32_t priority);
    void SetColorDirty();
    void SetStringChanged(bool changed);
    // Computes the screen position, clip rectangle and colours (the parents first when recursive).
    void ComputePos(bool recursive);
    // Active and with a clip rectangle larger than half a pixel.
    bool WillRender();
    // Appends the active hit-testable windows below this one that contain the point (pixels),
    // depth first in drawing order, never more than capacity; answers how many it added.
    uint32_t HitTest(float x, float y, HUDWindow** array, uint32_t capacity, uint32_t index);
    // The text attribute, created on first use (null without memory).
    HUDTextWindow* CreateTextAttribute();
    // The 2D and 3D attributes, created from the default records on first use (null without
    // memory).
    HUD2DWindow* Create2DAttribute();
    HUD3DWindow* Create3DAttribute();
    // The mask a 2D attribute gives its descendants with window flag 0x200; null for none.
    RZResource* GetMaskTexture() const;
    const float* GetMaskCoord() const;
    // Language change for this subtree: children in order, then the text attribute.
    void UpdateActiveLanguage();
    bool IsActive() const { return (uiFlags & (kFlag_Visible | kFlag_Active)) == (kFlag_Visible | kFlag_Active); }
    // Screen of the window: 0 upper, 1 lower (a chain without a root gives 0).
    uint32_t GetScreen() const;
    HUDWndHandle GetHandle() const { return mParams.hHandle; }
    HUDWindow* GetParent() const { return pParent; }
    HUDWindow* GetFirstChild() const { return pFirstChild; }
    HUDWindow* GetNextSibling() const { return pNext; }

    // Adds or clears flags; a window that becomes active (visible and enabled) takes a use of
    // its resources' streamed data, one that stops being active gives it back.
    void SetFlags(uint32_t f) { ChangeFlags(uiFlags | f); }
    void ClearFlags(uint32_t f) { ChangeFlags(uiFlags & ~f); }
    uint32_t GetFlags() const { return uiFlags; }

    HUDWndLoadParam mParams;
    HUDTextWndLoadParam* pText = nullptr;
    HUD2dWndLoadParam* p2D = nullptr;
    HUD3dWndLoadParam* p3D = nullptr;
    RZRefResourceArrayRef* pRefResources = nullptr;
    uint32_t uiFlags = 0;
    uint32_t uiCRC = 0xFFFFFFFFu;
    uint32_t uiPackageSlot = 0;  // the window's index in its package
    bool bPostInitDone = false;

    HUDTextWindow* pTextAttr = nullptr;
    HUD2DWindow* p2DAttr = nullptr;
    HUD3DWindow* p3DAttr = nullptr;
    HUDWindow* pParent = nullptr;
    HUDWindow* pFirstChild = nullptr;
    HUDWindow* pNext = nullptr;
    float afComputedPos[4] = {};   // screen pixels
    float afComputedClip[4] = {};  // whole pixels
    float afComputedColours[4][4] = {};
    uint32_t auiPackedColours[4] = {};  // red 24..31, green 16..23, blue 8..15, alpha 0..7
    float fAccDepth = 0.0f;
    bool bColorDirty = true;
    bool bChanged = false;
    uint32_t uiOwnerPackage = 0;
    uint32_t uiSourceCRC = 0xFFFFFFFFu;

private:
    void ChangeFlags(uint32_t f);
    std::atomic<int32_t> miDiscardableUsers{0};
    void Unlink(HUDWindow* child);
    void MarkMoved();
};

// Pixel size of a screen (0 upper, 1 lower) as the HUD manager holds it; 400 x 240 and
// 320 x 240 without a manager or before the graphics set them.
void HUDScreenSize(uint32_t screen, float& width, float& height);

// Aspect ratio of a screen (0 upper, 1 lower) as the graphics manager reports it.
float HUDScreenAspectRatio(uint32_t screen);
