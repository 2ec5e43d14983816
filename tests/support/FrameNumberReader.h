// Reads the frame number that the virtual camera draws into its picture
// back from a 24-bit RGB frame as a client receives it, at the sizes the
// library offers and webcams come up in. Shared by the native tests and
// the Wine suites; thread-safe once made.
#pragma once

#include <cstdint>

// The number in the frame, or -1 when none reads: a size it does not know,
// a buffer of another size than width x height x 3, or no picture.
long long ReadFrameNumber(const unsigned char* pixels, int32_t size, int32_t width,
                          int32_t height);
