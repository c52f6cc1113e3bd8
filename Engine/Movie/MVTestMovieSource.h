// A stand-in for the movie decoder: makes a movie's texture and quad when its first frame is
// ready and hands it RGB8 test pictures (colour bars, a frame counter bar) frame by frame, the
// way the decoder hands over decoded pictures.
#pragma once

#include <cstdint>

#include "Engine/Graphics/GRTextureImp.h"
#include "Engine/Screens.h"

class MVMovie;

// Main thread.
class MVTestMovieSource {
public:
    MVTestMovieSource() = default;
    ~MVTestMovieSource() { Close(); }
    MVTestMovieSource(const MVTestMovieSource&) = delete;
    MVTestMovieSource& operator=(const MVTestMovieSource&) = delete;

    // Attaches to a movie of width x height pixels (at most 1024 each) on a screen, which
    // starts playing. False when a size is 0 or too large, or memory runs out.
    bool Open(MVMovie* movie, unsigned width, unsigned height, Screens_e screen);
    // Draws the next picture into the frame memory and points the movie's texture at it; the
    // first frame also makes the texture and the quad.
    bool NextFrame();
    // Ends the movie: the texture lets go of the frame memory, then frame, quad and texture go.
    void Close();

    uint32_t GetFrame() const { return muiFrame; }
    // The test picture's colour at (x, y) of frame n (rows top down), as 0xRRGGBB.
    static uint32_t PictureColor(unsigned x, unsigned y, unsigned width, unsigned height, uint32_t frame);

private:
    MVMovie* mpMovie = nullptr;
    GRTextureImp* mpTexture = nullptr;
    uint8_t* mpFrame = nullptr;
    uint32_t muiFrameBytes = 0;
    unsigned muiWidth = 0, muiHeight = 0;
    Screens_e meScreen = kScreen_Upper;
    uint32_t muiFrame = 0;
};
