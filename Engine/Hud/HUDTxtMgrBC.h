// Text manager: expands the conversion codes of localised strings with the caller's
// arguments, replaces run-time tags (\name\) and counts visible characters. Main thread.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"
#include "Engine/Hud/HUDHandles.h"
#include "Engine/Hud/HUDTextLayout.h"

class ADCue;
class GLLogicInstance;
class RZResourceMgrBC;
struct ADSubtitleInfos;
struct AudioSubTitle_MsgData;
struct GetObjParams;

// Private-use characters that carry control meaning.
enum HUDTxtCode_e : char16_t {
    kHUDTxt_PushColor = 0xE002,     // + 4 characters: alpha, red, green, blue (low bytes)
    kHUDTxt_PopColor = 0xE003,
    kHUDTxt_PushAltColor = 0xE004,  // + 1 character: alternate colour 0..3
    kHUDTxt_PopAltColor = 0xE005,
    kHUDTxt_Char = 0xE006,          // %c
    kHUDTxt_String = 0xE007,        // %s
    kHUDTxt_Int = 0xE008,           // %d
    kHUDTxt_Float = 0xE009,         // %f
    kHUDTxt_FloatWP = 0xE00A,       // + width << 8 | precision
    kHUDTxt_NarrowString = 0xE00B,  // %s of a narrow string
    kHUDTxt_ShiftY = 0xE00C,        // + fraction (low byte)
    kHUDTxt_ShiftYFont = 0xE00D,
    kHUDTxt_Glyph = 0xE00E,
    kHUDTxt_IntZero = 0xE00F,       // + width
    kHUDTxt_IntPad = 0xE010,        // + width
    kHUDTxt_FloatZero = 0xE011,     // + width << 8 | precision
    kHUDTxt_SubString = 0xE012,     // StringHandle argument
};

// Size of the facade's and the formatter's output buffers, in characters.
constexpr uint32_t kHUDTxtBufChars = 16384;
constexpr uint32_t kHUDTxtMaxTags = 63;
constexpr uint32_t kHUDTxtTagChars = 128;

// Finds the text of a localised string's sub-string: null when its package is not loaded,
// an empty string for a missing table, row or sub-string.
using HUDStringSource = const char16_t* (*)(void* ctx, StringHandle h, uint32_t sub);

// The text of a 3D object's text material. Made only by the text manager (NewTextInfo), which
// sets its starting values; it has no constructor of its own, so the record never brings a
// constructor symbol that another definition of the name could be confused with.
struct Text3DInfo {
    uint8_t bKeep;
    StringHandle hString;
    char16_t* pText;
    uint32_t uiVisible;
    uint32_t uiCapacity;
    float fColors[4][4];
};

class HUDTxtMgrBC {
public:
    HUDTxtMgrBC();
    HUDTxtMgrBC(const HUDTxtMgrBC&) = delete;
    HUDTxtMgrBC& operator=(const HUDTxtMgrBC&) = delete;

    // Package strings (handles above 0xFFFFF) and streamed strings (the rest).
    void SetStringSources(HUDStringSource packages, HUDStringSource streamed, void* ctx);

    // Expands format into out, writing at most limit characters; the terminator is copied
    // only when it fits. Answers the characters produced; above limit when a number or a
    // narrow string did not fit (what fitted was written).
    uint32_t locStringPrintf(char16_t* out, uint32_t limit, const char16_t* format, bool narrow, bool withhold,
                             va_list args, bool* used);
    // Formats a localised sub-string into out (kHUDTxtBufChars characters) and replaces tags.
    uint32_t FormatTextID(char16_t* out, StringHandle h, uint32_t sub, bool narrow, bool withhold, va_list args,
                          bool* used);
    // Formats a narrow C format (UTF-8) into out (kHUDTxtBufChars characters), replacing tags.
    uint32_t FormatStrings(char16_t* out, const char* format, va_list args);
    // Copies src (length 0: up to its terminator) into out of outCap characters, replacing
    // known tags by their values. Always terminates (outCap > 0).
    void ReplaceTagInString(char16_t* out, const char16_t* src, uint32_t length, bool* used,
                            uint32_t outCap = kHUDTxtBufChars);
    // Sets a tag's value (names compared ignoring case); names and values are cut at 127.
    void SetTagValue(const char16_t* name, const char16_t* value);
    uint32_t GetTagCount() const { return muiTagCount; }
    // The conversion codes of a C-style format (%c %d %f %s %z), at most maxCodes.
    static void ConvertToSpecialCaracters(const char16_t* format, uint32_t& count, uint32_t* codes,
                                          uint32_t maxCodes = 0xFFFFFFFFu);
    // Copies src into a buffer grown (never shrunk) to fit; count becomes its visible count.
    static void ReplaceString(const char16_t* src, uint32_t& count, uint32_t& capacity, char16_t*& buffer);
    // The visible count of s (0 for null); *length gets its length when given.
    static uint32_t GetStringNbCharsOut(const char16_t* s, uint32_t* length);

    // r becomes the default text style when it names a live resource of mgr.
    static void SetDefaultStyle(uint32_t r, RZResourceMgrBC& mgr);
    static uint32_t GetDefaultStyle() { return suiDefaultStyleId; }

    uint32_t SetTextInfo(Text3DInfo*& info, StringHandle h, bool withhold, va_list args);
    uint32_t SetTextInfoF(Text3DInfo*& info, bool withhold, StringHandle h, ...);
    uint32_t SetFormatedTextInfo(Text3DInfo*& info, const char16_t* text);
    static void DestroyTextInfo(Text3DInfo*& info);

    // Layout. The buffer holds `capacity` records, the end marker included; records past it
    // are not written. Answers the byte size of the records plus 4; height is added to.
    uint32_t ComputeText(HUDRenderChar* buffer, uint32_t capacity, const char16_t* text, uint32_t& count,
                         const TextInfo* info, float& height);
    void FillTextRenderStruct(HUDRenderChar* buffer, uint32_t capacity, TextRenderStruct& st, const TextInfo* info);
    const char16_t* PrintString(const char16_t* text, TextRenderStruct* st, const TextInfo* info, float& height);
    uint32_t GetLine(const char16_t* text, float& width, TextRenderStruct* st, float hscale, float& spaceAdvance,
                     bool justify, const TextInfo* info, bool wrap, uint32_t* controls);
    uint32_t OutputLine(const char16_t* text, uint32_t count, float spaceAdvance, TextRenderStruct* st,
                        const TextInfo* info);
    void AlignY(TextRenderStruct* st, float& height, const TextInfo* info);
    float GetStringWidth(const char16_t* text, TextRenderStruct* st, float hscale, bool wrap, const TextInfo* info);

    uint32_t muiColorStackDepth = 0;  // colour stack depth of the text being laid out

    // Subtitles: a started subtitled sound or movie is announced to one receiver with message
    // 59 (kMsg_AudioSubTitle). The receiver is kept as its object's handle and resolved at
    // each announcement, so an object that went away receives nothing.
    // Registers the object a handle names (the running logic's object, a query's held object
    // or any object); an unresolvable handle leaves the receiver as it was.
    void SetSubtitleReceiver(GameObjHandle handle, GetObjParams* params);
    GameObjHandle GetSubtitleReceiver() const { return mhSubtitleReceiver; }
    // No receiver (the manager lives for the process; tests start without one).
    void ResetSubtitleReceiverForTest() { mhSubtitleReceiver = kInvalidGameObjHandle; }
    // Tools that run without game objects (moviedemo) take the announcements through a function
    // while no receiver object is registered; null: none.
    using SubtitleFn = void (*)(const AudioSubTitle_MsgData& message);
    void SetSubtitleFnForTools(SubtitleFn fn) { mpfnSubtitle = fn; }
    // A subtitled voice or soundtrack started (cue may be null). counter is the caller's play
    // counter: 0 at the sound's first announcement, nonzero when it continues (a further loop).
    // cueCrc names a cue without a cue object in the log. A string that does not exist, or whose
    // sub-string times are out of order, is not announced (one "subtitle" line).
    void CheckForSubtitle(ADSubtitleInfos& infos, ADCue* cue, uint32_t counter, uint32_t track, uint32_t cueCrc = 0);
    // A movie with a subtitle string started; name (may be null) names it in the log. Checked
    // as above.
    void CheckForSubtitleInMovie(StringHandle handle, uint32_t flags, float duration, const char* name = nullptr);
    // Number of timed sub-strings of a subtitle string and the times of sub-string sub: from
    // its package, or from the audio manager's streamed strings for handles up to 0xFFFFF.
    // False when the package is not loaded.
    static bool GetSubtitleTimes(StringHandle handle, uint32_t sub, uint32_t& count, float& start, float& end);

private:
    // Sends message 59 to the receiver object, or to the tools' function without one.
    void SendSubtitle(GLLogicInstance* receiver, AudioSubTitle_MsgData& message) const;

    GameObjHandle mhSubtitleReceiver = kInvalidGameObjHandle;
    SubtitleFn mpfnSubtitle = nullptr;
    static uint32_t suiDefaultStyleId;
    uint32_t muiTagCount = 0;
    char16_t mTagNames[kHUDTxtMaxTags + 1][kHUDTxtTagChars];
    char16_t mTagValues[kHUDTxtMaxTags + 1][kHUDTxtTagChars];
    HUDStringSource mPackages = nullptr;
    HUDStringSource mStreamed = nullptr;
    void* mSourceCtx = nullptr;
    char16_t mWork[kHUDTxtBufChars];
    char16_t mWork2[kHUDTxtBufChars];
    char mNarrow[kHUDTxtBufChars];
};

// The text manager (static, zero-filled, main thread).
HUDTxtMgrBC& GetHUDTxtMgr();
