// Text attribute of a HUD window: the displayed text, its style, scales, margins, lines to
// print and the limits of automatic fitting. Main thread.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "Engine/Hud/HUDHandles.h"

class GRHUDTextRenderData;
class HUDWindow;
class RZTextStyle;
struct TextInfo;
struct TextRenderStruct;

class HUDTextWindow {
public:
    explicit HUDTextWindow(HUDWindow* owner);
    ~HUDTextWindow();
    HUDTextWindow(const HUDTextWindow&) = delete;
    HUDTextWindow& operator=(const HUDTextWindow&) = delete;

    // Holds a reference on the style (null: none); handle is its resource handle.
    void SetStyle(RZTextStyle* style, uint32_t handle);
    RZTextStyle* GetStyle() const { return mpStyle; }
    // The style handle held, kept as given even when it names no style (style null then).
    uint32_t GetStyleHandle() const { return mhStyle; }
    void ReplaceStyle(RZTextStyle* style, uint32_t handle);

    // Formats a localised string (wide arguments) and displays it; a plain string is kept so
    // that a language change shows it again. Answers the formatted length.
    uint32_t SetText(StringHandle h, bool withhold, va_list args);
    uint32_t SetTextF(bool withhold, StringHandle h, ...);
    // Displays a ready string; with window flag 0x4000 the scales are fitted to it.
    void SetString(const char16_t* s);
    // Copies the displayed text into out of n characters, always terminated (n > 0); an
    // attribute without text gives an empty string. Answers the characters copied.
    uint32_t GetString(char16_t* out, uint32_t n) const;
    const char16_t* GetText() const { return mpText; }
    uint32_t GetVisibleCount() const { return muiVisible; }
    bool IsKept() const { return mbKeep; }

    // Formats the string handle again without arguments when the text is a kept plain string.
    void UpdateActiveLanguage();
    void PostInit();

    // Layout input from the window and style; false without a style.
    bool FillTextInfo(TextInfo& info) const;
    // Measurements (null: the displayed text); 0 without a style.
    uint32_t GetNbLines(const char16_t* s);
    float GetLineHeight();
    float GetStringWidth(const char16_t* s, bool wrap);
    float GetStringHeight(const char16_t* s);
    // The scale at which s fits the lines, width and height limits; the scales are unchanged.
    float GetBestScaleToFit(const char16_t* s, float minScale, float maxScale, float maxWidth, float maxHeight,
                            uint32_t lines);
    void GetXYScale(float* x, float* y) const;
    void SetXYScale(float x, float y) { mfScaleX = x, mfScaleY = y; }

    HUDWindow* mpOwner;
    // What the text renderer built for this text (deleted late: the GPU may still read it).
    GRHUDTextRenderData* mpRenderData = nullptr;
    StringHandle mhString = kInvalidStringHandle;
    float mfScaleX = 0.0f, mfScaleY = 0.0f;
    float mafMargins[4] = {};
    float mafAltColors[4][4] = {{1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}};
    uint32_t muiFirstLine = 0, muiLineCount = 1024;
    uint32_t muiFitLines = 1;
    float mfMaxScale = 0.01f, mfMinScale = 0.01f, mfMaxWidth = 0.01f, mfMaxHeight = 0.01f;
    uint32_t muiAlignX = 1, muiAlignY = 1;
    float mafColour[4] = {1, 1, 1, 1};

private:
    // Computes the owner's geometry and the layout input and state; false without a style.
    bool Prepare(TextInfo& info, TextRenderStruct& st);
    const char16_t* Measured(const char16_t* s) const { return s ? s : mpText; }
    RZTextStyle* mpStyle = nullptr;
    uint32_t mhStyle = 0xFFFFFFFFu;
    char16_t* mpText = nullptr;
    uint32_t muiCapacity = 0;
    uint32_t muiVisible = 0;
    bool mbKeep = false;
};
