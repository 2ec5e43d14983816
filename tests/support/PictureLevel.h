// Reads how the virtual camera's picture came out: the level of one step
// of its grey scale, which runs along the bottom of the picture in eight
// steps from black (step 0) to white (step 7, drawn at step * 255 / 7), and
// how sharp the edge between two steps is. Header-only, for the native
// suites and the Wine suites alike.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

// The blue level of grey step `step` along the bottom line of a bottom-up
// 24-bit frame `width` pixels wide: the median over the step, so that the
// moving bar crossing it does not count.
inline int GreyStepLevel(const unsigned char* pPixels, int32_t width, int step)
{
    const int32_t left = width * step / 8 + 1;
    const int32_t right = width * (step + 1) / 8 - 1;
    if (!pPixels || right <= left) {
        return -1;
    }
    std::vector<unsigned char> levels;
    for (int32_t x = left; x < right; ++x) {
        levels.push_back(pPixels[x * 3]);
    }
    std::nth_element(levels.begin(), levels.begin() + levels.size() / 2, levels.end());
    return levels[levels.size() / 2];
}

// How many pixels of the bottom line the edge between grey steps `step`
// and `step + 1` spreads over: those within a sixteenth of the width of it
// whose level lies between the two steps' own, a few levels clear of
// each. 0 for a sharp edge; the moving bar, black and white, never counts.
inline int GreyEdgeWidth(const unsigned char* pPixels, int32_t width, int step)
{
    const int low = GreyStepLevel(pPixels, width, step);
    const int high = GreyStepLevel(pPixels, width, step + 1);
    if (low < 0 || high < 0) {
        return -1;
    }
    const int32_t edge = width * (step + 1) / 8;
    int count = 0;
    for (int32_t x = edge - width / 16; x < edge + width / 16; ++x) {
        const int level = pPixels[x * 3];
        count += level > std::min(low, high) + 3 && level < std::max(low, high) - 3 ? 1 : 0;
    }
    return count;
}
