// Package HUD window libraries: chunk 19, its window records and parts, and the windows'
// life with the package.
#include <cstring>
#include <new>

#include "BaseUtils/Stream/BUStream.h"
#include "Engine/Audio/ADAudioMgr.h"
#include "Engine/Hud/HUD3DWindow.h"
#include "Engine/Hud/HUDMgrBC.h"
#include "Engine/Hud/HUDTxtMgrBC.h"
#include "Engine/Hud/HUDWindow.h"
#include "Engine/Loading/CMChunkTypes.h"
#include "Engine/Loading/LDChunk.h"
#include "Engine/Package/PKPackage.h"
#include "Engine/Package/PKPackageBC.h"
#include "Engine/Package/PKPackageMgr.h"
#include "Engine/Resources/CMResourceTypes.h"
#include "Engine/Resources/RZLE.h"
#include "Engine/Resources/RZResChunkHeader.h"
#include "Engine/Resources/RZResourceMgr.h"
#include "Platform/Os/Log.h"

namespace {

// The last field is a float at offset 132, which ends at 136. The version 6 record stops just
// before it.
constexpr uint32_t kRecordSize = 136;
constexpr uint32_t kRecordSizeV6 = 132;
constexpr uint32_t kSub_Text = 1603;
constexpr uint32_t kSub_2D = 1604;
constexpr uint32_t kSub_3D = 1605;
constexpr uint32_t kTextPartSize = 60;
// The largest of the three part records; LoadHUDWindow sizes its shared part buffer by it, so a
// part that grows beyond 80 bytes needs a larger buffer.
constexpr uint32_t k2DSize = 80;
constexpr uint32_t k3DSize = 28;
constexpr uint32_t kRes_TextureType = 4;
constexpr uint32_t kRes_TextStyleType = 25;

float F32At(const uint8_t* p) {
    const uint32_t v = RZReadLE32(p);
    float f;
    // Copies the bit pattern; a cast would convert the integer's value instead.
    std::memcpy(&f, &v, sizeof(f));
    return f;
}

void F32s(float* out, const uint8_t* p, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) out[i] = F32At(p + 4 * i);
}

// Reads a part's record; false when the sub-chunk is shorter than the record.
bool ReadRecord(LDChunk& sub, BUStream& stream, uint8_t* out, uint32_t size) {
    return sub.GetSize() >= size && stream.Read(out, size) == size && !stream.Fail();
}

uint32_t TextureHandle(uint32_t crc) {
    // Both 0 and 0xFFFFFFFF mean no texture and give the invalid handle without a search.
    if (crc == 0 || crc == 0xFFFFFFFFu || !gpResourceMgrPtr) return 0xFFFFFFFFu;
    return gpResourceMgrPtr->GetResourceHandleByCRC(kRes_TextureType, crc);
}

// Record flags and the window flags they set.
uint32_t MapFlags(uint32_t f) {
    // The low four bits keep their places and the next four are moved: 0x35 becomes 0x5 | 0x20 |
    // 0x40 = 0x65. Higher record bits are dropped here; LoadHUDWindow reads some of them for text
    // parts.
    uint32_t w = f & 0xFu;
    if (f & 0x10) w |= 0x20;
    if (f & 0x20) w |= 0x40;
    if (f & 0x40) w |= 0x100;
    if (f & 0x80) w |= 0x1000;
    return w;
}

}  // namespace

// Decodes a window record into p, overwriting what was there. r must hold kRecordSize bytes even
// for the shorter version 6 record, because the last field is read regardless. The word at offset
// 0 is left to LoadHUDWindow, which takes the part bits from it.
void PKPackageBC::InitParams(HUDWndLoadParam* p, const uint8_t* r, HUDWndHandle handle) {
    *p = HUDWndLoadParam();
    p->hHandle = handle;
    p->uiFlags = MapFlags(RZReadLE32(r + 4));
    F32s(p->afPosition, r + 12, 4);
    F32s(p->afClip, r + 28, 4);
    // Read ahead of its place in the record because the default parent below depends on the
    // screen.
    p->uiScreen = r[128];
    const uint32_t parent = RZReadLE32(r + 44);
    // 0xFFFFFFFF stands for no parent: the window then hangs from the upper root on screen 0 and
    // from the lower root on any other.
    p->uiParent = parent == 0xFFFFFFFFu ? (p->uiScreen == 0 ? kHUDWnd_UpperRoot : kHUDWnd_LowerRoot) : parent;
    p->uiPriority = RZReadLE32(r + 48);
    F32s(p->afColours, r + 52, 16);
    p->fRotation = F32At(r + 116);
    F32s(p->afPivot, r + 120, 2);
    // Zero for a version 6 record, whose last four bytes stay as the caller's buffer was
    // initialised.
    p->fLast = F32At(r + 132);
}

// Builds one variant of a window into the slot named by the handle's low 16 bits. A null result
// has two meanings: with corrupt set the whole library is given up, without it just this variant
// is refused and the caller may try the next.
HUDWindow* PKPackageBC::LoadHUDWindow(LDChunk& chunk, BUStream& stream, HUDWndHandle handle, uint32_t crc,
                                     const char* name, bool& corrupt) {
    LDChunk sub;
    // Zeroed so that the four bytes a version 6 record lacks read as 0.
    uint8_t r[kRecordSize] = {};
    if (!chunk.ReadSub(sub, stream)) {
        corrupt = true;
        return nullptr;
    }
    // The short size needs both version 6 and exactly 132 bytes; any other record must supply the
    // full 136.
    const uint32_t size = sub.GetVersion() == 6 && sub.GetSize() == kRecordSizeV6 ? kRecordSizeV6 : kRecordSize;
    if (!ReadRecord(sub, stream, r, size)) {
        VK_LOG("hud", "package %u: window '%s': record of %u bytes (%u needed)", uiIndex, name, sub.GetSize(), size);
        corrupt = true;
        return nullptr;
    }
    const uint32_t index = handle & 0xFFFFu;
    if (index >= uiHUDCapacity) return nullptr;
    const uint32_t recordFlags = RZReadLE32(r + 4);
    // A variant is built when its wide flag (0x10) agrees with its screen. A 16:9 screen, about
    // 1.78, takes the variant with the flag set; a 4:3 screen, about 1.33, the one without. A
    // mismatch is no corruption, so the other variant gets its turn.
    if ((HUDScreenAspectRatio(r[128]) >= 1.6f) != ((recordFlags & 0x10) != 0)) return nullptr;
    HUDWndLoadParam params;
    InitParams(&params, r, handle);
    HUDWindow* w = ppHUDWindows[index];
    if (!w) {
        w = new (std::nothrow) HUDWindow(params);
        if (!w) return nullptr;
    } else {
        // A window already in the slot is given the new parameters instead of being replaced.
        w->SetWndParams(params);
    }
    w->uiPackageSlot = index;
    const uint32_t parts = RZReadLE32(r) & 0x7u;
    // The three bits give just the number of parts to read: 5 (binary 101) means two. Which part
    // each one is comes from its sub-chunk type.
    const uint32_t partCount = (parts & 1) + ((parts >> 1) & 1) + ((parts >> 2) & 1);
    bool ok = true;
    for (uint32_t i = 0; i < partCount && ok; ++i) {
        if (!chunk.ReadSub(sub, stream)) {
            ok = false;
            break;
        }
        uint8_t b[k2DSize];
        switch (sub.GetType()) {
            case kSub_Text: {
                if (!ReadRecord(sub, stream, b, kTextPartSize)) {
                    // A record that is too short condemns the library, whereas a missing part or
                    // an unknown type refuses the window without setting corrupt here.
                    corrupt = true;
                    ok = false;
                    break;
                }
                // Three bits come unchanged from the text part; the other text flags come from the
                // window record's own flag word.
                uint32_t wf = RZReadLE32(b) & 0x70000u;
                if (recordFlags & 0x100) wf |= 0x800;
                if (recordFlags & 0x200) wf |= 0x2000;
                if (recordFlags & 0x8000) wf |= 0x4000;
                w->SetFlags(wf);
                HUDTextWndLoadParam t;
                const uint32_t style = RZReadLE32(b + 4);
                // With 0xFFFFFFFF no style is looked up and the window is told to use the default
                // one.
                t.bDefaultStyle = style == 0xFFFFFFFFu;
                if (!t.bDefaultStyle && gpResourceMgrPtr) {
                    t.hStyle = gpResourceMgrPtr->GetResourceHandleByCRC(kRes_TextStyleType, style);
                }
                F32s(t.afMargins, b + 8, 4);
                HUDMgrBC* hud = GetHUDMgr();
                // The string is resolved to a handle through the HUD manager; without a manager
                // the text gets the invalid handle.
                t.hString = hud ? hud->FindStringHandle(RZReadLE32(b + 24)) : kInvalidStringHandle;
                t.uiFitLines = RZReadLE32(b + 28);
                t.fMaxScale = F32At(b + 32);
                t.fMinScale = F32At(b + 36);
                t.fMaxWidth = F32At(b + 40);
                t.fMaxHeight = F32At(b + 44);
                t.uiHAlign = RZReadLE32(b + 48);
                t.uiVAlign = RZReadLE32(b + 52);
                const uint32_t c = RZReadLE32(b + 56);
                // The colour is packed with alpha in the top byte, then red, green and blue, and
                // is spread to floats in the order red, green, blue, alpha. 0x80FF0000 gives 1, 0,
                // 0 and about 0.502.
                t.afColour[0] = float((c >> 16) & 0xFF) / 255.0f;
                t.afColour[1] = float((c >> 8) & 0xFF) / 255.0f;
                t.afColour[2] = float(c & 0xFF) / 255.0f;
                t.afColour[3] = float(c >> 24) / 255.0f;
                ok = w->SetText(t);
                break;
            }
            case kSub_2D: {
                if (!ReadRecord(sub, stream, b, k2DSize)) {
                    corrupt = true;
                    ok = false;
                    break;
                }
                HUD2dWndLoadParam t;
                t.hTexture = TextureHandle(RZReadLE32(b));
                // Two blocks of eight floats fill bytes 4 to 67, so the sprite handle's CRC
                // follows at 68.
                F32s(t.afTexCoords, b + 4, 8);
                F32s(t.afMaskCoords, b + 36, 8);
                t.hSprite = TextureHandle(RZReadLE32(b + 68));
                t.hMask = TextureHandle(RZReadLE32(b + 72));
                const uint32_t f = RZReadLE32(b + 76);
                t.bWrap = (f & 0x4000) != 0;
                t.bMirrorH = (f & 0x400) != 0;
                t.bMirrorV = (f & 0x800) != 0;
                t.bMaskMirrorH = (f & 0x1000) != 0;
                t.bMaskMirrorV = (f & 0x2000) != 0;
                ok = w->Set2D(t);
                break;
            }
            case kSub_3D: {
                if (!ReadRecord(sub, stream, b, k3DSize)) {
                    corrupt = true;
                    ok = false;
                    break;
                }
                HUD3dWndLoadParam t;
                t.uiObjectCRC = RZReadLE32(b);
                F32s(t.afScaling, b + 4, 3);
                t.fFieldOfView = F32At(b + 16);
                F32s(t.afCentre, b + 20, 2);
                ok = w->Set3D(t);
                break;
            }
            default:
                ok = false;
                break;
        }
    }
    if (!ok) {
        // A window whose part failed is not left half built.
        VK_LOG("hud", "package %u: window '%s' refused (a part is missing or unknown)", uiIndex, name);
        // The window may have been in the slot already, so the slot is cleared as well; a stale
        // pointer there would be deleted again by FreeHUDWindows.
        delete w;
        ppHUDWindows[index] = nullptr;
        return nullptr;
    }
    w->uiCRC = crc;
    ppHUDWindows[index] = w;
    return w;
}

// Replaces the package's windows. Each entry holds a header, a sub-chunk of variants and,
// optionally, a reference list. Refused entries are passed over, but corruption anywhere frees all
// windows and names and returns false.
bool PKPackageBC::LoadHUDWindowsLib(LDChunk& chunk, BUStream& stream) {
    FreeHUDWindows();
    LDChunk sub;
    uint8_t b[4];
    if (!chunk.ReadSub(sub, stream) || sub.GetSize() < 4 || stream.Read(b, 4) != 4 || stream.Fail()) {
        VK_LOG("hud", "package %u: HUD window library without its count", uiIndex);
        return false;
    }
    const uint32_t count = RZReadLE32(b);
    // An empty library is valid: no array is allocated and the capacity stays 0.
    if (count == 0) return true;
    // Each entry takes at least a header.
    if (count > chunk.GetSize() / 12) {
        VK_LOG("hud", "package %u: HUD window library declares %u windows in %u bytes", uiIndex, count, chunk.GetSize());
        return false;
    }
    // The empty parentheses set the slots to null. LoadHUDWindow takes a non-null slot for an
    // existing window, and FreeHUDWindows deletes whatever the slots hold.
    ppHUDWindows = new (std::nothrow) HUDWindow*[count]();
    if (!ppHUDWindows) return false;
    uiHUDCapacity = count;
    uint32_t loaded = 0;
    LDChunk entry;
    HUDMgrBC* hud = GetHUDMgr();
    bool corrupt = false;
    while (!corrupt && chunk.ReadSub(entry, stream)) {
        RZResChunkHeader header;
        if (!entry.ReadSub(sub, stream)) {
            corrupt = true;
            break;
        }
        if (!header.Load(sub, stream, static_cast<PKPackage*>(this))) {
            // A header can be refused without being corrupt; the entry is then passed over and
            // uses up no index.
            if (header.bCorrupt) corrupt = true;
            continue;
        }
        // Numbered by windows built, not by entries read: if the second of three entries builds
        // nothing, the third takes slot 1. The later slots then stay null, so loops over the
        // capacity must test for it.
        const HUDWndHandle h = MakePackageWndHandle(uiIndex, loaded);
        LDChunk variants;
        HUDWindow* w = nullptr;
        if (entry.ReadSub(variants, stream)) {
            LDChunk win;
            // The first variant that builds a window wins; a second is tried only when present.
            for (int v = 0; v < 2 && !w && !corrupt && variants.ReadSub(win, stream); ++v) {
                w = LoadHUDWindow(win, stream, h, header.uiCRC, header.szName, corrupt);
            }
        }
        if (w) {
            // Only a window that was built is named: a refused entry must not take the name
            // of the window that gets its index next.
            if (hud && hud->SetWindowHandle(header.uiCRC, h)) mHUDNames.push_back(header.uiCRC);
            ++loaded;
            // The list must be consumed to its exact end. Stopping short or reading past it counts
            // as corruption, although the window itself was built.
            if (entry.ReadSub(sub, stream) && sub.GetType() == kSubChunk_RefList &&
                (!w->LoadRefResourceArray(sub, stream) || stream.GetPos() != sub.GetEndPos())) {
                LDChunk::ReportCorruption(kSubChunk_RefList, sub.GetStartPos(), "window reference list not read exactly");
                corrupt = true;
            }
            VK_LOG("hud", "package %u: window '%s' (%08X) built as %08X on screen %u", uiIndex, header.szName,
                   header.uiCRC, h, w->mParams.uiScreen);
        }
        if (entry.IsCorrupt()) corrupt = true;
    }
    uiHUDLoaded = loaded;
    if (corrupt || chunk.IsCorrupt() || stream.Fail()) {
        VK_LOG("hud", "package %u: HUD window library is corrupt", uiIndex);
        FreeHUDWindows();
        return false;
    }
    // Runs after the whole library has been read and accepted, so no PostInit call is made for a
    // library that is then thrown away.
    for (uint32_t i = 0; i < uiHUDCapacity; ++i) {
        if (ppHUDWindows[i]) ppHUDWindows[i]->PostInit();
    }
    return true;
}

// Works in two passes: all windows resolve their CRCs before the first visible one loads its
// resources' discardable data.
void PKPackageBC::ResolveHUDWindows() {
    for (uint32_t i = 0; i < uiHUDCapacity; ++i) {
        if (HUDWindow* w = ppHUDWindows[i]) w->ResolveCRC();
    }
    for (uint32_t i = 0; i < uiHUDCapacity; ++i) {
        HUDWindow* w = ppHUDWindows[i];
        if (w && (w->GetFlags() & HUDWindow::kFlag_Visible)) w->LoadUsedResourcesDiscardableData(true);
    }
}

// Sets or clears the active flag on the windows present in the slots; the visible flag is not
// changed here.
void PKPackageBC::ActivateHUDWindows(bool on) {
    for (uint32_t i = 0; i < uiHUDCapacity; ++i) {
        HUDWindow* w = ppHUDWindows[i];
        if (!w) continue;
        if (on) w->SetFlags(HUDWindow::kFlag_Active);
        else w->ClearFlags(HUDWindow::kFlag_Active);
        // An activated package shows its 3D windows' objects again (marks them anew).
        if (on && w->p3DAttr && w->p3DAttr->GetObj() != 0xFFFFFFFFu) w->p3DAttr->SetObj(w->p3DAttr->GetObj(), nullptr);
    }
}

// Forgets the window without deleting it. This is for a window whose life ends elsewhere, as
// FreeHUDWindows deletes what is still in a slot.
void PKPackageBC::ClearHUDWindowSlot(uint32_t index) {
    if (index < uiHUDCapacity) ppHUDWindows[index] = nullptr;
}

// Also serves as the reset before a load and the clean-up after a failed one. Calling it with
// nothing loaded does no harm, since the name list is empty and the capacity is 0.
void PKPackageBC::FreeHUDWindows() {
    // Every name the library entered goes, also those of entries that built no window.
    if (HUDMgrBC* hud = GetHUDMgr()) {
        for (uint32_t crc : mHUDNames) hud->RemoveWindowOfPackage(crc, uiIndex);
    }
    mHUDNames.clear();
    // Slots that were never filled or have been cleared are null, and deleting null does nothing.
    for (uint32_t i = 0; i < uiHUDCapacity; ++i) delete ppHUDWindows[i];
    delete[] ppHUDWindows;
    ppHUDWindows = nullptr;
    uiHUDCapacity = 0;
    uiHUDLoaded = 0;
}

namespace {

// Looks the window up anew on each call, so a package that is gone gives null instead of an old
// pointer.
HUDWindow* PKHUDFindWindow(void*, uint32_t package, uint32_t index) {
    PKPackage* p = gpPackageMgrPtr ? gpPackageMgrPtr->GetPackage(package) : nullptr;
    return p ? p->GetHUDWindow(index) : nullptr;
}

void PKHUDWindowRemoved(void*, uint32_t package, uint32_t index) {
    if (gpPackageMgrPtr) gpPackageMgrPtr->NotifyHUDRemovedFromPackage(package, index);
}

const char16_t* PKHUDPackageString(void*, StringHandle h, uint32_t sub) {
    // The package named in the handle must still be present before its string is asked for;
    // otherwise the result is null.
    if (!gpPackageMgrPtr || !gpPackageMgrPtr->GetPackage(StringHandlePackage(h))) return nullptr;
    return gpPackageMgrPtr->GetLocalizedString(h, sub);
}

// Strings of streamed sounds: the audio manager's streaming-string slots.
const char16_t* PKHUDStreamedString(void*, StringHandle h, uint32_t sub) {
    return gpAudioMgrPtr ? gpAudioMgrPtr->GetStreamingLocalizedString(h, sub) : nullptr;
}

}  // namespace

// Connects the HUD code to the packages through plain functions. Without a HUD manager the window
// hooks are left out, but the string sources are still set.
void PKPackageMgrBC::RegisterHUDHooks() {
    if (HUDMgrBC* hud = GetHUDMgr()) {
        HUDPackageHooks hooks;
        hooks.find = PKHUDFindWindow;
        hooks.removed = PKHUDWindowRemoved;
        hud->SetPackageHooks(hooks);
    }
    GetHUDTxtMgr().SetStringSources(PKHUDPackageString, PKHUDStreamedString, nullptr);
}
