// The command-line tool, run as a user runs it: it lists the cameras,
// captures for a while in the size and rate asked, and leaves a BMP file.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct ToolRun {
    int exitCode;
    std::string output;
};

ToolRun RunTool(const std::string& arguments)
{
    const std::string command = std::string(CAPTURE_TOOL) + " " + arguments + " 2>&1";
    ToolRun run{-1, ""};
    FILE* pPipe = popen(command.c_str(), "r");
    if (!pPipe) {
        return run;
    }
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pPipe)) {
        run.output += buffer;
    }
    const int status = pclose(pPipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

struct BitmapHeader {
    bool valid;
    int32_t width;
    int32_t height;
    uint16_t bitCount;
    size_t fileSize;
};

uint32_t Read32(const std::vector<char>& data, size_t offset)
{
    return uint32_t(uint8_t(data[offset])) | uint32_t(uint8_t(data[offset + 1])) << 8 |
           uint32_t(uint8_t(data[offset + 2])) << 16 | uint32_t(uint8_t(data[offset + 3])) << 24;
}

BitmapHeader ReadBitmap(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::vector<char> data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (data.size() < 54 || data[0] != 'B' || data[1] != 'M') {
        return BitmapHeader{false, 0, 0, 0, data.size()};
    }
    return BitmapHeader{true, int32_t(Read32(data, 18)), int32_t(Read32(data, 22)),
                        uint16_t(uint8_t(data[28]) | uint8_t(data[29]) << 8), data.size()};
}

std::string OutputPath(const char* name)
{
    return ::testing::TempDir() + name;
}

TEST(CaptureToolTest, ListsTheDefaultCameras)
{
    const ToolRun run = RunTool("--list");
    EXPECT_EQ(0, run.exitCode) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("0: Simulated Camera 1")) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("1: Simulated Camera 2")) << run.output;
}

TEST(CaptureToolTest, CapturesFramesAndWritesTheLastOne)
{
    const std::string path = OutputPath("tool_default.bmp");
    std::remove(path.c_str());
    const ToolRun run = RunTool("--frames 10 --output " + path);
    ASSERT_EQ(0, run.exitCode) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("fps")) << run.output;
    const BitmapHeader bitmap = ReadBitmap(path);
    ASSERT_TRUE(bitmap.valid) << run.output;
    EXPECT_EQ(320, bitmap.width);
    EXPECT_EQ(240, bitmap.height);
    EXPECT_EQ(24, bitmap.bitCount);
    EXPECT_EQ(54u + 320 * 240 * 3, bitmap.fileSize);
    std::remove(path.c_str());
}

TEST(CaptureToolTest, TakesASizeARateAndADevice)
{
    const std::string path = OutputPath("tool_large.bmp");
    std::remove(path.c_str());
    const ToolRun run = RunTool("--device 1 --size 640x480 --fps 15 --frames 5 --output " + path);
    ASSERT_EQ(0, run.exitCode) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("device 1")) << run.output;
    const BitmapHeader bitmap = ReadBitmap(path);
    ASSERT_TRUE(bitmap.valid) << run.output;
    EXPECT_EQ(640, bitmap.width);
    EXPECT_EQ(480, bitmap.height);
    std::remove(path.c_str());
}

TEST(CaptureToolTest, RefusesWhatItDoesNotKnow)
{
    const ToolRun help = RunTool("--help");
    EXPECT_EQ(0, help.exitCode);
    EXPECT_NE(std::string::npos, help.output.find("usage:")) << help.output;
    EXPECT_EQ(2, RunTool("--bogus").exitCode);
    EXPECT_EQ(2, RunTool("--size large").exitCode);
    const ToolRun run = RunTool("--device 7 --frames 1");
    EXPECT_EQ(1, run.exitCode) << run.output;
}

} // namespace
