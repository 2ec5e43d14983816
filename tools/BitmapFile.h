// Writes a 24-bit frame as a BMP file that any image viewer opens.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Answers why `path` cannot be written, in the system's words, or an empty
// string when it can. A file that was not there before is not left behind.
std::string CheckBitmapFileWritable(const std::string& path);

// `pixels` are bottom-up BGR rows of `width` pixels, each padded to a
// multiple of 4 bytes, as the capture delivers them. Answers an empty
// string, or why the file could not be written, in the system's words.
std::string WriteBitmapFile(const std::string& path, const std::vector<uint8_t>& pixels,
                            int32_t width, int32_t height);
