// The synthetic picture that the decoder stand-in shows for every frame:
// colour bars over a grey ramp, with a box that moves one step per frame.
#ifndef RENDO_TEST_PICTURE_H
#define RENDO_TEST_PICTURE_H

#include <stddef.h>

class CRendoTestPicture {
public:
    static constexpr int kWidth = 320;
    static constexpr int kHeight = 240;
    static constexpr size_t kSize = static_cast<size_t>(kWidth) * kHeight * 3;

    // Draws frame number `frame` as RGB24 into `rgb` (kSize bytes).
    static void Draw(unsigned char* rgb, unsigned int frame);
};

#endif
