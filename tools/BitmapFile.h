// Writes a 24-bit frame as a BMP file that any image viewer opens.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// `pixels` are bottom-up BGR rows of `width` pixels, each padded to a
// multiple of 4 bytes, as the capture delivers them.
bool WriteBitmapFile(const std::string& path, const std::vector<uint8_t>& pixels, int32_t width,
                     int32_t height);
