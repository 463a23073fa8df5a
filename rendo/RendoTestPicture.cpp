/*
 * Fills a 320×240 RGB24 buffer row by row. The top two thirds hold eight vertical colour bars. The
 * rest is a left-to-right grey ramp with a 32-pixel box whose x position advances 4 pixels per
 * frame.
 */
#include "RendoTestPicture.h"

#include <string.h>

namespace {

struct Rgb {
    unsigned char r, g, b;
};

// White, yellow, cyan, green, magenta, red, blue, black.
const Rgb kBars[] = {{235, 235, 235}, {235, 235, 16}, {16, 235, 235}, {16, 235, 16},
                     {235, 16, 235},  {235, 16, 16},  {16, 16, 235},  {16, 16, 16}};
constexpr int kBarCount = sizeof(kBars) / sizeof(kBars[0]);
constexpr int kBox = 32;

void Put(unsigned char* row, int x, Rgb c)
{
    row[x * 3] = c.r;
    row[x * 3 + 1] = c.g;
    row[x * 3 + 2] = c.b;
}

}  // namespace

void CRendoTestPicture::Draw(unsigned char* rgb, unsigned int frame)
{
    const int barsEnd = kHeight * 2 / 3;
    // Wraps within 0..287, so the box never crosses the right edge; frame 75 gives 300 % 288 = 12.
    const int boxX = static_cast<int>((frame * 4u) % static_cast<unsigned int>(kWidth - kBox));
    const int boxY = barsEnd + (kHeight - barsEnd - kBox) / 2;
    for (int y = 0; y < kHeight; ++y) {
        unsigned char* row = rgb + static_cast<size_t>(y) * kWidth * 3;
        if (y < barsEnd) {
            for (int x = 0; x < kWidth; ++x)
                Put(row, x, kBars[x * kBarCount / kWidth]);
            continue;
        }
        for (int x = 0; x < kWidth; ++x) {
            unsigned char v = static_cast<unsigned char>(x * 255 / (kWidth - 1));
            Put(row, x, Rgb{v, v, v});
        }
        // With barsEnd at 160, the box covers rows 184..215 across its full width. Its first and
        // last two rows are white and the rows between them black.
        if (y >= boxY && y < boxY + kBox)
            memset(row + boxX * 3, y < boxY + 2 || y >= boxY + kBox - 2 ? 255 : 0, kBox * 3);
    }
}
