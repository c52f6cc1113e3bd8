// Test and demo movies made by our own code through libavformat/libavcodec: colour bars with a
// frame counter (MPEG-4 part 2, YUV 4:2:0) and a 440 Hz tone with a beep at each second
// (IMA ADPCM, mono), in Matroska or NUT. The output is the same on every run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tools {

struct MovieDesc {
    uint32_t uiWidth = 256, uiHeight = 144;
    uint32_t uiFrameCount = 120;  // at 30 frames a second
    uint32_t uiSampleRate = 22050;
    bool bAudio = true;
    bool bNut = false;  // NUT instead of Matroska
    int32_t iLogo = -1;  // 0 to 2: a colour card reading "LOGO n" instead of the bars
    float fToneHz = 0.0f;  // a steady tone of this pitch; 0: 440 Hz with a beep each second
};

// The demo's movies by name ("DemoMovie": 256x144, 4 s; "DemoMovieLong": 400x240, 10 s;
// "DemoCinema": 256x144, 6 s of bars with a steady 550 Hz tone) and the
// game's opening logos ("Logo0", "Logo1", "Logo2": 400x240 colour cards reading "LOGO n", 1 s,
// silent).
bool DemoMovieDesc(const std::string& name, MovieDesc& desc);
std::vector<std::string> DemoMovieNames();

// Encodes a movie into memory; false with a reason when FFmpeg refuses.
bool WriteMovie(const MovieDesc& desc, std::vector<uint8_t>& out, std::string& error);

// Frame `frame`'s picture as YUV 4:2:0 planes (width*height, then two quarter planes).
void DrawMovieFrame(const MovieDesc& desc, uint32_t frame, std::vector<uint8_t>& y, std::vector<uint8_t>& u,
                    std::vector<uint8_t>& v);

// The frame counter: 4 digits of a 3x5 cell font. Cell (digit 0-3, column 0-2, row 0-4) of
// frame `frame`: whether it is lit, and its centre pixel.
bool MovieCounterCell(const MovieDesc& desc, uint32_t frame, uint32_t digit, uint32_t column, uint32_t row,
                      uint32_t& x, uint32_t& y);

// Sample i of the sound (mono, -32768..32767): the tone, with a louder 880 Hz beep during the
// first tenth of each second.
int16_t MovieSoundSample(const MovieDesc& desc, uint32_t i);

}  // namespace tools
