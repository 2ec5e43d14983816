// The capture tool as a Windows console program, run beside the DLL on the
// registered virtual camera: it lists it, captures from it into a BMP
// file, refuses a bad option before it captures anything, lists and sets
// the camera's controls, and stops on Ctrl-C with the last frame written.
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

// Each frame's line under Wine: numbered from 1. Under Wine the camera's
// media times reach the library (measured under Wine 8.0), so the summary
// counts the frames lost, none on an idle camera.
TEST(CaptureTool, PrintsEachFramesNumberAndTimes)
{
    const std::string path = TempPath("capture_tool_times.bmp");
    const ToolRun run = RunTool("--frames 4 --frame-times --output \"" + path + "\"");
    DeleteFileA(path.c_str());
    ASSERT_TRUE(run.bEnded) << run.output;
    EXPECT_EQ(0u, run.dwExitCode) << run.output;
    for (const char* pLine : {"    frame     1  arrived    0.000 s", "    frame     2  arrived ",
                              "    frame     3  arrived ", "    frame     4  arrived "}) {
        EXPECT_TRUE(Contains(run.output, pLine)) << pLine << "\n" << run.output;
    }
    EXPECT_FALSE(Contains(run.output, "    frame     5")) << run.output;
    EXPECT_TRUE(Contains(run.output, ", 0 lost on the way\n")) << run.output;
}

TEST(CaptureTool, RefusesABadOptionBeforeCapturing)
{
    const std::string path = TempPath("capture_tool_refused.bmp");
    DeleteFileA(path.c_str());
    const ToolRun run = RunTool("--size 800by600 --output \"" + path + "\"");
    ASSERT_TRUE(run.bEnded) << run.output;
    EXPECT_EQ(2u, run.dwExitCode) << run.output;
    EXPECT_EQ("capture_tool: --size 800by600: not supported; --size takes a size the camera "
              "lists (see --list-modes), each side 1 to 16384\n",
              run.output);
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(path.c_str()));

    // A size the camera does not list is the camera's to refuse, once open.
    const ToolRun size = RunTool("--size 800x600 --output \"" + path + "\"");
    ASSERT_TRUE(size.bEnded) << size.output;
    EXPECT_EQ(2u, size.dwExitCode) << size.output;
    EXPECT_TRUE(Contains(size.output, "capture_tool: --size 800x600: device 0 lists no such size "
                                      "(see --list-modes)\n"))
        << size.output;
    EXPECT_FALSE(Contains(size.output, "Capturing")) << size.output;
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(path.c_str()));

    const ToolRun device = RunTool("--device 1 --frames 1");
    EXPECT_EQ(2u, device.dwExitCode) << device.output;
    EXPECT_TRUE(Contains(device.output, "--device 1: out of range; this machine's cameras are "
                                        "at positions 0 to 0"))
        << device.output;
}

// Camera 1's controls, listed after the ones given were set, and a value
// beyond a range refused with the camera's range before any capture.
TEST(CaptureTool, ListsAndSetsTheCamerasControls)
{
    const ToolRun run = RunTool("--set exposure=-6 --auto focus --list-controls");
    ASSERT_TRUE(run.bEnded) << run.output;
    EXPECT_EQ(0u, run.dwExitCode) << run.output;
    EXPECT_TRUE(Contains(run.output, "\n  exposure                -6 (manual) ")) << run.output;
    EXPECT_TRUE(Contains(run.output, "\n  focus                   250 (auto) ")) << run.output;
    EXPECT_TRUE(Contains(run.output, "\n  gain                    not supported\n")) << run.output;

    const ToolRun refused = RunTool("--set exposure=-20 --frames 1");
    ASSERT_TRUE(refused.bEnded) << refused.output;
    EXPECT_EQ(2u, refused.dwExitCode) << refused.output;
    EXPECT_TRUE(Contains(refused.output,
                         "capture_tool: --set exposure=-20: out of range; the camera takes -13 to 0\n"))
        << refused.output;
    EXPECT_FALSE(Contains(refused.output, "Capturing")) << refused.output;
}

// The webcam registered without a converter: Wine has none from its YUY2
// to RGB24 (measured under Wine 8.0), so its stream reaches nothing, and
// the tool says so when no frame came, with the system's code.
TEST(CaptureToolWithoutConverter, SaysWhyNoFrameCame)
{
    const std::string path = TempPath("capture_tool_unconnected.bmp");
    DeleteFileA(path.c_str());
    const ToolRun run = RunTool("--seconds 1 --output \"" + path + "\"");
    ASSERT_TRUE(run.bEnded) << run.output;
    EXPECT_EQ(1u, run.dwExitCode) << run.output;
    EXPECT_TRUE(Contains(run.output, "0 frames\n")) << run.output;
    EXPECT_TRUE(Contains(run.output, "capture_tool: no frame arrived: the camera's stream cannot "
                                     "be connected (no converter for its formats, or the camera "
                                     "refused); the system answered 0x8"))
        << run.output;
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(path.c_str()));
}

// What a file holds so far, without its carriage returns.
std::string ReadText(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
}

// Ctrl-C reaches every process of the console, which Wine has only on a
// terminal: the suite runs on a pseudo-terminal. The test program ignores
// the event itself, from after the tool started (a child would inherit
// the setting).
TEST(CaptureToolInterrupt, CtrlCStopsTheCaptureAndWritesTheLastFrame)
{
    const std::string path = TempPath("capture_tool_interrupt.bmp");
    const std::string log = TempPath("capture_tool_interrupt.txt");
    DeleteFileA(path.c_str());
    SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
    HANDLE hLog = CreateFileA(log.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                              CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, hLog);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = hLog;
    startup.hStdError = hLog;
    std::string command = "\"" + BesideThisExecutable("capture_tool.exe") + "\" --seconds 3600 --output \"" +
                          path + "\"";
    PROCESS_INFORMATION process = {};
    const BOOL bStarted = CreateProcessA(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                         &startup, &process);
    CloseHandle(hLog);
    ASSERT_TRUE(bStarted) << GetLastError();

    // The first progress line comes after a second, with frames in it.
    bool bStreaming = false;
    for (DWORD start = GetTickCount(); !bStreaming && GetTickCount() - start < 10000;) {
        bStreaming = Contains(ReadText(log), " 320x240\n");
        if (!bStreaming) {
            Sleep(20);
        }
    }
    BOOL bSent = FALSE;
    if (bStreaming) {
        SetConsoleCtrlHandler(nullptr, TRUE);
        bSent = GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
    }
    const bool bEnded = WaitForSingleObject(process.hProcess, 10000) == WAIT_OBJECT_0;
    SetConsoleCtrlHandler(nullptr, FALSE);
    if (!bEnded) {
        TerminateProcess(process.hProcess, 1);
        WaitForSingleObject(process.hProcess, INFINITE);
    }
    DWORD dwExitCode = 0;
    GetExitCodeProcess(process.hProcess, &dwExitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    const std::string output = ReadText(log);
    DeleteFileA(log.c_str());

    ASSERT_TRUE(bStreaming) << output;
    ASSERT_TRUE(bSent) << GetLastError();
    ASSERT_TRUE(bEnded) << output;
    EXPECT_EQ(130u, dwExitCode) << output;
    EXPECT_TRUE(Contains(output, "Interrupted after ")) << output;
    EXPECT_TRUE(Contains(output, " frames of 320x240, first to last in ")) << output;
    EXPECT_TRUE(Contains(output, "Last frame (320x240) written to " + path)) << output;
    std::ifstream file(path, std::ios::binary);
    const std::vector<char> data((std::istreambuf_iterator<char>(file)),
                                 std::istreambuf_iterator<char>());
    file.close();
    DeleteFileA(path.c_str());
    EXPECT_EQ(54u + 320 * 240 * 3, data.size()) << output;
}

} // namespace
