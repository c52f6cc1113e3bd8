// A demo logic class that drives the level only through the game object and logic facade
// tables: it finds the lanterns with a radius query walked by a continuing handle, turns a
// model by the engine frame count, posts a delayed message to itself and kills a spare object at
// engine frame 40. Once the HUD package's text style is in, it shows a run-time HUD window with a
// formatted line and a marker that follows the walker's head through the render camera's
// projection; at the end of the run it writes a debug binary file, T:/facade.bin. With the scene
// part of its parameters it also throws a crate at engine frame 50, casts a queued ray at the
// ground under it every frame (printing each answer), fades one object's opacity, recolours
// another's material, turns the walker's shadow on, sets the lower screen's clear colour and
// holds an input mask bit of its own while a cutscene plays on the walker.
#pragma once

#include <cstdint>

#include "API/BaseObject.h"
#include "BaseUtils/Math/BUVector3.h"
#include "Engine/GameObj/GOGameObjHandle.h"

// Parameter data (the object's parameter block):
//   0  u32 block size
//   4  u32 CRC of the name of the 3D object to turn
//   8  u32 CRC of the name of the object to kill
//  12  f32 radius around the origin outside which the lanterns stand
//  16  u32 CRC of the name of the walker (optional from here on: the HUD part)
//  20  u32 CRC of the name of its head bone
//  24  u32 CRC of the name of the text style of the HUD windows
//  28  u32 CRC of the name of the crate to throw (optional from here on: the scene part)
//  32  u32 CRC of the name of the 3D object to fade
//  36  u32 CRC of the name of the 3D object to recolour
//  40  u32 CRC of the name of the 3D object whose shadow record the walker takes
//  44  u32 CRC of the name of the light the rope hangs from (optional: else the first lantern)
struct GetObjParams;

class DemoFacadeProbe : public BaseObject {
public:
    static constexpr uint32_t kParamSize = 16;
    static constexpr uint32_t kParamSizeHud = 28;
    static constexpr uint32_t kParamSizeScene = 44;
    static constexpr uint32_t kParamSizeRope = 48;
    // The message the probe posts to itself.
    static constexpr uint32_t kMsg_ProbeNote = 0x70B3A001u;
    // Engine frames of the lantern search (with the delayed note) and of the kill.
    static constexpr uint32_t kSearchFrame = 20;
    static constexpr uint32_t kKillFrame = 40;
    static constexpr uint32_t kNoteDelayFrames = 10;
    // Engine frame of the crate's throw; the fade runs over the frames [kFadeStart, kFadeEnd].
    static constexpr uint32_t kThrowFrame = 50;
    static constexpr uint32_t kFadeStart = 25, kFadeEnd = 90;
    // The input mask bit the probe holds while a cutscene plays on the walker.
    static constexpr uint32_t kCutsceneMaskBit = 0x200;

    explicit DemoFacadeProbe(void* paramData);
    ~DemoFacadeProbe() override;
    int32_t HandleMessage(uint32_t message, void* data) override;

private:
    void Update(float dt);
    uint32_t CountLanterns();
    void UpdateHud(uint32_t frame);
    void HangRope(GetObjParams& lanterns);
    void HangRopeFrom(GameObjHandle anchor, GetObjParams* query, const BUVector3& offset);
    void ReportRope(uint32_t frame);
    void RefreshRopeWeb();
    void UpdateScene(uint32_t frame);
    void CastGroundRay(uint32_t frame);
    void WatchCutscene(uint32_t frame);
    void OnRayAnswer(const void* data);
    void PrintRayAnswer(uint32_t frame);

    uint32_t muiTurnCRC = 0xFFFFFFFFu;
    uint32_t muiSpareCRC = 0xFFFFFFFFu;
    float mfLanternRadius = 1.0f;
    uint32_t muiUpdates = 0;
    uint32_t muiNotes = 0;
    bool mbSearched = false;
    bool mbKilled = false;
    uint32_t muiWalkerCRC = 0xFFFFFFFFu;
    uint32_t muiHeadCRC = 0xFFFFFFFFu;
    uint32_t muiStyleCRC = 0xFFFFFFFFu;
    uint32_t mhText = 0xFFFFFFFFu;    // the run-time text window
    uint32_t mhMarker = 0xFFFFFFFFu;  // the head marker
    uint32_t muiMarkedFrames = 0;     // frames the marker was placed on the head
    uint32_t mhRope = 0xFFFFFFFFu;    // the rope hanging from the lamp (or the first lantern)
    uint32_t muiRopeAnchorCRC = 0xFFFFFFFFu;
    int32_t miRopeWeb = -1;           // the web line drawn through the rope's particles
    uint32_t muiCrateCRC = 0xFFFFFFFFu;
    uint32_t muiFadeCRC = 0xFFFFFFFFu;
    uint32_t muiColourCRC = 0xFFFFFFFFu;
    uint32_t muiShadowCRC = 0xFFFFFFFFu;
    bool mbThrown = false;
    bool mbSceneSet = false;      // clear colour and material colour
    bool mbShadowOn = false;
    bool mbMasked = false;        // the cutscene mask bit is held
    uint32_t muiRayFrame = 0;     // the engine frame it was queued on
    uint32_t muiRayAnswers = 0;
    // The last answer, printed at the next update (the queue is answered at the end of a frame).
    bool mbRayAnswered = false;
    int32_t miRayResult = 0;
    float mfRayFraction = 0.0f;
    uint32_t muiAnsweredRequest = 0;
};
