// The capture tool as a Windows console program, run beside the DLL on the
// registered virtual camera: it lists it, captures from it into a BMP
// file, and refuses a bad option before it captures anything.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ChildProcess.h"

namespace {

// The exit code counts only once bEnded is true, so the tests assert that first.
struct ToolRun {
    bool bEnded;
    DWORD dwExitCode;
    std::string output;
};

// The program path is quoted here, but arguments go in as given, so a caller quotes any path of
// its own. Carriage returns are dropped so that expected texts can end in a bare newline.
ToolRun RunTool(const std::string& arguments)
{
    ToolRun run = {false, 0, ""};
    run.bEnded = RunChildProcess("\"" + BesideThisExecutable("capture_tool.exe") + "\" " +
                                     arguments,
                                 30000, &run.dwExitCode, &run.output);
    // The console program writes its lines in text mode.
    run.output.erase(std::remove(run.output.begin(), run.output.end(), '\r'), run.output.end());
    return run;
}

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// Little-endian, with offset + 3 inside the data. Each char passes through uint8_t first, since a
// signed char of 0x80 or more would set all the higher bits. Bytes 40 01 00 00 give 0x40 + 0x100 =
// 320.
uint32_t Read32(const std::vector<char>& data, size_t offset)
{
    return uint32_t(uint8_t(data[offset])) | uint32_t(uint8_t(data[offset + 1])) << 8 |
           uint32_t(uint8_t(data[offset + 2])) << 16 | uint32_t(uint8_t(data[offset + 3])) << 24;
}

// GetTempPathA ends the folder with a backslash, so the name follows directly.
std::string TempPath(const char* pszName)
{
    char szFolder[MAX_PATH];
    const DWORD cch = GetTempPathA(MAX_PATH, szFolder);
    return std::string(szFolder, cch) + pszName;
}

TEST(CaptureTool, ListsTheRegisteredCamera)
{
    const ToolRun run = RunTool("--list");
    ASSERT_TRUE(run.bEnded) << run.output;
    EXPECT_EQ(0u, run.dwExitCode) << run.output;
    EXPECT_TRUE(Contains(run.output, "1 video capture device:")) << run.output;
    EXPECT_TRUE(Contains(run.output, "0: Simulated Virtual Camera 1")) << run.output;
}

TEST(CaptureTool, CapturesIntoABitmapFile)
{
    const std::string path = TempPath("capture_tool_wine.bmp");
    // A file left by an earlier run must not pass for this one's.
    DeleteFileA(path.c_str());
    const ToolRun run = RunTool("--frames 5 --output \"" + path + "\"");
    ASSERT_TRUE(run.bEnded) << run.output;
    EXPECT_EQ(0u, run.dwExitCode) << run.output;
    EXPECT_TRUE(Contains(run.output, "5 frames of 320x240, first to last in ")) << run.output;
    EXPECT_TRUE(Contains(run.output, "written to " + path)) << run.output;

    std::ifstream file(path, std::ios::binary);
    const std::vector<char> data((std::istreambuf_iterator<char>(file)),
                                 std::istreambuf_iterator<char>());
    // Windows would refuse to delete the file while this stream holds it open.
    file.close();
    DeleteFileA(path.c_str());
    // 14 bytes of file header, 40 of info header, then rows of 960 bytes, already a multiple of
    // four and so unpadded: 230454 in all. It is an ASSERT because the reads below index into the
    // data.
    ASSERT_EQ(54u + 320 * 240 * 3, data.size()) << run.output;
    EXPECT_EQ('B', data[0]);
    EXPECT_EQ('M', data[1]);
    EXPECT_EQ(320u, Read32(data, 18));
    EXPECT_EQ(240u, Read32(data, 22));
    EXPECT_EQ(24, uint8_t(data[28]));
}

TEST(CaptureTool, RefusesABadOptionBeforeCapturing)
{
    const std::string path = TempPath("capture_tool_refused.bmp");
    DeleteFileA(path.c_str());
    const ToolRun run = RunTool("--size 800x600 --output \"" + path + "\"");
    ASSERT_TRUE(run.bEnded) << run.output;
    EXPECT_EQ(2u, run.dwExitCode) << run.output;
    // Comparing the whole output also shows that nothing else was printed.
    EXPECT_EQ("capture_tool: --size 800x600: not supported; --size takes 320x240 or 640x480\n",
              run.output);
    // No attributes means no file, which the deletion above makes conclusive.
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(path.c_str()));

    // With one camera registered, position 1 is the first past the end.
    const ToolRun device = RunTool("--device 1 --frames 1");
    EXPECT_EQ(2u, device.dwExitCode) << device.output;
    EXPECT_TRUE(Contains(device.output, "--device 1: out of range; this machine's cameras are "
                                        "at positions 0 to 0"))
        << device.output;
}

} // namespace
