#include "BitmapFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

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

std::string SystemReason(int error)
{
    return std::strerror(error ? error : EIO);
}

} // namespace

std::string CheckBitmapFileWritable(const std::string& path)
{
    // Appending to a file that is there leaves its contents as they are.
    FILE* pFile = std::fopen(path.c_str(), "rb");
    const bool existed = pFile != nullptr;
    if (pFile) {
        std::fclose(pFile);
    }
    pFile = std::fopen(path.c_str(), existed ? "ab" : "wb");
    if (!pFile) {
        return SystemReason(errno);
    }
    std::fclose(pFile);
    if (!existed) {
        std::remove(path.c_str());
    }
    return std::string();
}

std::string WriteBitmapFile(const std::string& path, const std::vector<uint8_t>& pixels,
                            int32_t width, int32_t height)
{
    if (width <= 0 || height <= 0) {
        return "no frame size";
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
        return SystemReason(errno);
    }
    // Buffered data may only fail to reach the file when it is closed.
    bool failed = false;
    int error = 0;
    if (std::fwrite(file.data(), 1, file.size(), pFile) != file.size()) {
        failed = true;
        error = errno;
    }
    if (std::fclose(pFile) != 0 && !failed) {
        failed = true;
        error = errno;
    }
    return failed ? SystemReason(error) : std::string();
}
