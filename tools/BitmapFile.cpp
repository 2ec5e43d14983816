#include "BitmapFile.h"

#include <cstdio>

namespace {

void Put16(std::vector<uint8_t>& out, uint32_t value)
{
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t value)
{
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

} // namespace

bool WriteBitmapFile(const std::string& path, const std::vector<uint8_t>& pixels, int32_t width,
                     int32_t height)
{
    if (width <= 0 || height <= 0) {
        return false;
    }
    const uint32_t stride = (uint32_t(width) * 3 + 3) & ~3u;
    const uint32_t imageSize = stride * uint32_t(height);
    const uint32_t headerSize = 14 + 40;

    std::vector<uint8_t> file;
    file.reserve(headerSize + imageSize);
    // BITMAPFILEHEADER
    Put16(file, 0x4D42);
    Put32(file, headerSize + imageSize);
    Put32(file, 0);
    Put32(file, headerSize);
    // BITMAPINFOHEADER: positive height, bottom-up rows as delivered
    Put32(file, 40);
    Put32(file, uint32_t(width));
    Put32(file, uint32_t(height));
    Put16(file, 1);
    Put16(file, 24);
    Put32(file, 0);
    Put32(file, imageSize);
    Put32(file, 2835);
    Put32(file, 2835);
    Put32(file, 0);
    Put32(file, 0);
    // The callback's size leaves out the padding of the last row; pad it.
    file.insert(file.end(), pixels.begin(), pixels.end());
    file.resize(headerSize + imageSize, 0);

    FILE* pFile = std::fopen(path.c_str(), "wb");
    if (!pFile) {
        return false;
    }
    const bool written = std::fwrite(file.data(), 1, file.size(), pFile) == file.size();
    return std::fclose(pFile) == 0 && written;
}
