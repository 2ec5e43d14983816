// The command-line tool, run as a user runs it, from a folder of the
// user's: it lists the cameras, captures for a while in the size and rate
// asked, leaves a BMP file there, and refuses every bad command line
// before it captures anything.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "PictureLevel.h"

namespace {

namespace fs = std::filesystem;

// One finished run of the tool. exitCode stays -1 when popen fails or the shell does not exit
// normally, and output holds standard output and standard error merged.
struct ToolRun {
    int exitCode;
    std::string output;
};

// A folder of its own for each test, as the user's current folder.
class CaptureToolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp overwrites the six X's in place, so the pattern has to be a writable string and
        // holds the real path afterwards.
        std::string pattern = ::testing::TempDir() + "capture_tool.XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern.data()));
        // Assigned only after the assertion, so when mkdtemp fails TearDown is handed an empty
        // path and not the unexpanded pattern.
        m_folder = pattern;
    }

    void TearDown() override
    {
        // The error_code overload reports a failed cleanup here instead of throwing, and it is
        // ignored. remove_all does not follow symbolic links, so a link to a device goes and the
        // device stays.
        std::error_code error;
        fs::remove_all(m_folder, error);
    }

    // Runs the tool through a shell and waits for it to end. The arguments are not quoted, so the
    // shell splits them into words as it would for a user. CAPTURE_TOOL has to resolve from inside
    // the test's folder, because the cd comes first.
    ToolRun RunTool(const std::string& arguments) const
    {
        const std::string command = "cd '" + m_folder.string() + "' && " + CAPTURE_TOOL + " " +
                                    arguments + " 2>&1";
        ToolRun run{-1, ""};
        FILE* pPipe = popen(command.c_str(), "r");
        if (!pPipe) {
            return run;
        }
        char buffer[256];
        // A line longer than 255 characters arrives in pieces, which the appending joins again.
        // Reading to the end before pclose matters: closing early could end the tool with SIGPIPE
        // and change its exit code.
        while (std::fgets(buffer, sizeof buffer, pPipe)) {
            run.output += buffer;
        }
        const int status = pclose(pPipe);
        // pclose returns a wait status, not an exit code, so the code has to be unpacked, and only
        // after a normal exit.
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return run;
    }

    // Starts the tool in the test's folder with its output on a pipe, for a
    // test that talks to the running process.
    pid_t StartTool(const std::vector<std::string>& arguments, int* pOutput) const
    {
        int pipeEnds[2];
        if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
            return -1;
        }
        std::vector<char*> argv{const_cast<char*>(CAPTURE_TOOL)};
        for (const std::string& argument : arguments) {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        const pid_t pid = fork();
        if (pid == 0) {
            dup2(pipeEnds[1], STDOUT_FILENO);
            dup2(pipeEnds[1], STDERR_FILENO);
            if (chdir(m_folder.c_str()) == 0) {
                execv(CAPTURE_TOOL, argv.data());
            }
            _exit(127);
        }
        close(pipeEnds[1]);
        *pOutput = pipeEnds[0];
        return pid;
    }

    // Lists the direct entries, hidden ones included, in no particular order. An empty result
    // therefore means that the tool left nothing behind.
    std::vector<std::string> FolderContents() const
    {
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(m_folder)) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }

    fs::path m_folder;
};

// What the tests compare of a BMP file. When valid is false the other fields are zero, except
// fileSize, which still tells how much was read.
struct BitmapHeader {
    bool valid;
    int32_t width;
    int32_t height;
    uint16_t bitCount;
    size_t fileSize;
};

// Reads four bytes, lowest first. The cast to uint8_t comes before widening because char may be
// signed, and a byte such as 0xF0 would otherwise fill the upper bits with ones. Example: 40 01 00
// 00 gives 64 + 256 = 320. The caller makes sure that offset + 3 is inside the data.
uint32_t Read32(const std::vector<char>& data, size_t offset)
{
    return uint32_t(uint8_t(data[offset])) | uint32_t(uint8_t(data[offset + 1])) << 8 |
           uint32_t(uint8_t(data[offset + 2])) << 16 | uint32_t(uint8_t(data[offset + 3])) << 24;
}

BitmapHeader ReadBitmap(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration. A file that
    // cannot be opened gives empty data and so an invalid header.
    std::vector<char> data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // 54 bytes are the 14 of the file header and the 40 of the info header. The size is tested
    // first, which covers the highest offset read below, 29.
    if (data.size() < 54 || data[0] != 'B' || data[1] != 'M') {
        return BitmapHeader{false, 0, 0, 0, data.size()};
    }
    return BitmapHeader{true, int32_t(Read32(data, 18)), int32_t(Read32(data, 22)),
                        uint16_t(uint8_t(data[28]) | uint8_t(data[29]) << 8), data.size()};
}

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// Reads the tool's output into `pText` until `part` shows in it (with an
// empty `part`: to the end), the tool closes its end or ten seconds pass;
// answers whether `part` came.
bool ReadUntil(int output, const std::string& part, std::string* pText)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (part.empty() || pText->find(part) == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd ready{output, POLLIN, 0};
        if (left.count() <= 0 || poll(&ready, 1, int(left.count())) <= 0) {
            return false;
        }
        char buffer[256];
        const ssize_t got = read(output, buffer, sizeof buffer);
        if (got <= 0) {
            return false;
        }
        pText->append(buffer, size_t(got));
    }
    return true;
}

// The exit status of a child, or -1 if it has not ended within ten seconds.
int WaitForExit(pid_t pid)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        pollfd none{-1, 0, 0};
        poll(&none, 0, 10);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The rate of the summary line ("..., first to last in 0.30 s: 10.0 fps").
// The summary's "first to last in S s: R fps", zeros when it has none.
struct SummaryTiming {
    double span;
    double rate;
};

SummaryTiming ReadSummaryTiming(const std::string& output)
{
    std::smatch match;
    if (!std::regex_search(output, match,
                           std::regex("first to last in ([0-9.]+) s: ([0-9.]+) fps"))) {
        return {0.0, 0.0};
    }
    return {std::stod(match[1]), std::stod(match[2])};
}

TEST_F(CaptureToolTest, ListsTheDefaultCameras)
{
    const ToolRun run = RunTool("--list");
    EXPECT_EQ(0, run.exitCode) << run.output;
    EXPECT_TRUE(Contains(run.output, "0: Simulated Camera 1")) << run.output;
    EXPECT_TRUE(Contains(run.output, "1: Simulated Camera 2")) << run.output;
    EXPECT_TRUE(Contains(run.output, "2: Simulated HD Webcam")) << run.output;
    EXPECT_FALSE(Contains(run.output, "Capturing")) << run.output;
    EXPECT_TRUE(FolderContents().empty());
}

// With nothing configured the platform has a webcam that offers no RGB,
// coming up in 1280x720 MJPG; its converters hand the library RGB.
TEST_F(CaptureToolTest, CapturesTheDefaultWebcamThroughTheConverters)
{
    const ToolRun run = RunTool("--device 2 --frames 3");
    EXPECT_EQ(0, run.exitCode) << run.output;
    EXPECT_TRUE(Contains(run.output, "3 frames of 1280x720")) << run.output;
}

// The webcam's only 30 fps mode at 1280x720 is MJPG: the tool says so, and
// the frames come as RGB of that size through the platform's decoder.
TEST_F(CaptureToolTest, CapturesTheWebcamInHdAtThirty)
{
    const ToolRun run = RunTool("--device 2 --size 1280x720 --fps 30 --frames 5");
    EXPECT_EQ(0, run.exitCode) << run.output;
    EXPECT_TRUE(Contains(run.output, "Mode: 1280x720 from the camera's MJPG at 30 frames a second"))
        << run.output;
    EXPECT_TRUE(Contains(run.output, "5 frames of 1280x720")) << run.output;
    const ToolRun slow = RunTool("--device 2 --size 1280x720 --fps 10 --frames 2");
    EXPECT_EQ(0, slow.exitCode) << slow.output;
    EXPECT_TRUE(Contains(slow.output, "Mode: 1280x720 from the camera's YUY2 at 10 frames a second"))
        << slow.output;
}

TEST_F(CaptureToolTest, ListsTheWebcamsModesWithItsPath)
{
    const ToolRun run = RunTool("--device 2 --list-modes");
    EXPECT_EQ(0, run.exitCode) << run.output;
    EXPECT_TRUE(Contains(run.output, "Device 2: Simulated HD Webcam")) << run.output;
    EXPECT_TRUE(Contains(run.output, "  path: \\\\?\\usb#")) << run.output;
    EXPECT_TRUE(Contains(run.output, "15 modes:")) << run.output;
    for (const char* pMode : {"160x120    YUY2  0.1 to 30 fps", "1280x720   YUY2  0.1 to 10 fps",
                              "1920x1080  NV12  0.1 to 5 fps", "1280x720   MJPG  0.1 to 30 fps"}) {
        EXPECT_TRUE(Contains(run.output, pMode)) << pMode << "\n" << run.output;
    }
    EXPECT_FALSE(Contains(run.output, "Capturing")) << run.output;
    EXPECT_TRUE(FolderContents().empty());

    // The first camera, by default, is virtual: named by its moniker, and
    // RGB24 among its modes.
    const ToolRun first = RunTool("--list-modes");
    EXPECT_EQ(0, first.exitCode) << first.output;
    EXPECT_TRUE(Contains(first.output, "  path: @device:")) << first.output;
    EXPECT_TRUE(Contains(first.output, "640x480    RGB24")) << first.output;
}

TEST_F(CaptureToolTest, WritesTheLastFrameIntoTheCurrentFolder)
{
    const ToolRun run = RunTool("--frames 10");
    ASSERT_EQ(0, run.exitCode) << run.output;
    EXPECT_TRUE(Contains(run.output, "10 frames of 320x240, first to last in ")) << run.output;
    const fs::path path = m_folder / "frame.bmp";
    // The message carries the full path although the default name is a relative one.
    EXPECT_TRUE(Contains(run.output, "Last frame (320x240) written to " + path.string()))
        << run.output;
    const BitmapHeader bitmap = ReadBitmap(path);
    ASSERT_TRUE(bitmap.valid) << run.output;
    EXPECT_EQ(320, bitmap.width);
    EXPECT_EQ(240, bitmap.height);
    EXPECT_EQ(24, bitmap.bitCount);
    // 54 + 230400 = 230454 bytes. Rows need no padding, as 320 * 3 = 960 is already a multiple of
    // four.
    EXPECT_EQ(54u + 320 * 240 * 3, bitmap.fileSize);
}

TEST_F(CaptureToolTest, TakesASizeARateADeviceAndARelativePath)
{
    // Made beforehand because a missing folder is a reason for the tool to refuse the output path.
    // The upper-case extension below has to be accepted like the lower-case one.
    fs::create_directory(m_folder / "shots");
    const ToolRun run =
        RunTool("--device 1 --size 640x480 --fps 15 --frames 5 --output shots/Large.BMP");
    ASSERT_EQ(0, run.exitCode) << run.output;
    EXPECT_TRUE(Contains(run.output, "device 1")) << run.output;
    // The size is named from the frames themselves; it is the one asked for.
    EXPECT_TRUE(Contains(run.output, "5 frames of 640x480, first")) << run.output;
    EXPECT_FALSE(Contains(run.output, "asked for 640x480")) << run.output;
    const BitmapHeader bitmap = ReadBitmap(m_folder / "shots" / "Large.BMP");
    ASSERT_TRUE(bitmap.valid) << run.output;
    EXPECT_EQ(640, bitmap.width);
    EXPECT_EQ(480, bitmap.height);
}

// Four frames at 10 per second span three frame times: 10 fps, where
// counting every frame over that span would claim 13.3. The rate is
// checked against the span the tool printed, three frame times in it
// (within the rounding of both figures), since a busy machine moves the
// callbacks' times; against the camera's rate only loosely, well clear of
// its default 30.
TEST_F(CaptureToolTest, RatesFramesOverTheTimeFromFirstToLast)
{
    const ToolRun run = RunTool("--fps 10 --frames 4");
    ASSERT_EQ(0, run.exitCode) << run.output;
    EXPECT_TRUE(Contains(run.output, "(asked for 10)")) << run.output;
    const SummaryTiming timing = ReadSummaryTiming(run.output);
    ASSERT_GT(timing.span, 0.0) << run.output;
    EXPECT_NEAR(3.0, timing.rate * timing.span, 0.45) << run.output;
    EXPECT_GT(timing.rate, 5.0) << run.output;
    EXPECT_LT(timing.rate, 20.0) << run.output;
}

// Asked, each frame gets a line of its own: its number since the start,
// counted from 1, and when it arrived, from the first frame on. The default
// camera has a capture pin only, whose frames reach the library unstamped
// through the platform's Smart Tee: no camera times, nothing counted lost.
TEST_F(CaptureToolTest, PrintsEachFramesNumberAndTimeWhenAsked)
{
    const ToolRun run = RunTool("--frames 6 --frame-times");
    ASSERT_EQ(0, run.exitCode) << run.output;
    const std::regex line("    frame +([0-9]+)  arrived +([0-9.]+) s\n");
    long long expected = 1;
    double last = -1;
    for (std::sregex_iterator it(run.output.begin(), run.output.end(), line), end; it != end; ++it) {
        EXPECT_EQ(expected++, std::stoll((*it)[1])) << run.output;
        const double arrived = std::stod((*it)[2]);
        EXPECT_GE(arrived, last) << run.output;
        last = arrived;
    }
    EXPECT_EQ(7, expected) << run.output;
    EXPECT_FALSE(Contains(run.output, "taken")) << run.output;
    EXPECT_FALSE(Contains(run.output, "lost")) << run.output;
    EXPECT_FALSE(Contains(RunTool("--frames 2").output, "    frame ")) << "lines without being asked";
}

// Every count the tool prints agrees with its number.
TEST_F(CaptureToolTest, NamesOneFrameAndOneSecondInTheSingular)
{
    const struct {
        const char* pArguments;
        const char* pLine;
    } kCases[] = {
        {"--frames 1", "Capturing from device 0 for 1 frame (Ctrl-C"},
        {"--frames 2", "Capturing from device 0 for 2 frames (Ctrl-C"},
        {"--seconds 1", "Capturing from device 0 for 1 second (Ctrl-C"},
        {"--seconds 0.5", "Capturing from device 0 for 0.5 seconds (Ctrl-C"},
    };
    for (const auto& test : kCases) {
        SCOPED_TRACE(test.pArguments);
        const ToolRun run = RunTool(test.pArguments);
        EXPECT_EQ(0, run.exitCode) << run.output;
        EXPECT_TRUE(Contains(run.output, test.pLine)) << run.output;
        EXPECT_FALSE(std::regex_search(run.output, std::regex("(^|[^0-9])1 (frame|second)s")))
            << run.output;
    }
    const ToolRun one = RunTool("--frames 1");
    EXPECT_TRUE(std::regex_search(one.output, std::regex(" 1 frame  "))) << one.output;
    EXPECT_TRUE(Contains(one.output, "\n1 frame of 320x240\n")) << one.output;
}

// One frame has no rate: neither the lines while it runs nor the summary
// make one up from the time the capture took.
TEST_F(CaptureToolTest, GivesARateOnlyFromTwoFramesOrMore)
{
    const ToolRun run = RunTool("--fps 1 --seconds 0.1");
    ASSERT_TRUE(Contains(run.output, "0 frames") || Contains(run.output, "1 frame"))
        << run.output;
    EXPECT_FALSE(std::regex_search(run.output, std::regex("[0-9] fps"))) << run.output;
    EXPECT_TRUE(Contains(run.output, "    - fps")) << run.output;
    // Two frames or more: the same lines carry a rate.
    const ToolRun two = RunTool("--frames 3");
    EXPECT_TRUE(std::regex_search(two.output, std::regex(" 3 frames +[0-9]+\\.[0-9] fps")))
        << two.output;
}

// Ctrl-C: the capture stops, the last frame is written, the summary
// printed, and the status says the tool was interrupted.
TEST_F(CaptureToolTest, StopsOnSigintWithTheLastFrameAndTheSummary)
{
    int output = -1;
    const pid_t pid = StartTool({"--seconds", "3600", "--size", "640x480"}, &output);
    ASSERT_GT(pid, 0);
    std::string text;
    // The first progress line comes after a second, with frames in it.
    const bool streaming = ReadUntil(output, " 640x480\n", &text);
    if (streaming) {
        kill(pid, SIGINT);
    }
    ReadUntil(output, "", &text);
    close(output);
    const int exitCode = WaitForExit(pid);
    ASSERT_TRUE(streaming) << text;
    EXPECT_EQ(130, exitCode) << text;
    EXPECT_TRUE(Contains(text, "Interrupted after ")) << text;
    EXPECT_TRUE(std::regex_search(text, std::regex("\n[0-9]+ frames of 640x480, first to last in ")))
        << text;
    const fs::path path = m_folder / "frame.bmp";
    EXPECT_TRUE(Contains(text, "Last frame (640x480) written to " + path.string())) << text;
    const BitmapHeader bitmap = ReadBitmap(path);
    ASSERT_TRUE(bitmap.valid) << text;
    EXPECT_EQ(640, bitmap.width);
    EXPECT_EQ(480, bitmap.height);
    EXPECT_EQ(54u + 640 * 480 * 3, bitmap.fileSize);
}

TEST_F(CaptureToolTest, UsageNamesEveryOptionWithItsDefault)
{
    const ToolRun run = RunTool("--help");
    EXPECT_EQ(0, run.exitCode);
    for (const char* pPart : {"usage:", "--device N", "(default: 0)", "--seconds S",
                              "(default: 3)", "--output FILE.bmp", "(default: frame.bmp)",
                              "--size WxH", "a size the camera lists", "--fps F", "--frames N",
                              "--list", "--list-modes", "Ctrl-C ends the capture early",
                              "--list-controls", "--set NAME=VALUE", "--auto NAME"}) {
        EXPECT_TRUE(Contains(run.output, pPart)) << pPart << "\n" << run.output;
    }
}

// One line a control of --list-controls: "exposure  -5 (auto)  range -13
// to 0, step 1, default -5, auto or manual".
std::string ControlLine(const std::string& output, const std::string& name)
{
    const std::regex line("\\n  " + name + " +([^\\n]*)");
    std::smatch match;
    return std::regex_search(output, match, line) ? match[1].str() : std::string();
}

// Every control on its own line, with its value, mode and range on each
// camera, or "not supported"; settings given come first and show.
TEST_F(CaptureToolTest, ListsAndSetsEachCamerasControls)
{
    const ToolRun first = RunTool("--list-controls");
    EXPECT_EQ(0, first.exitCode) << first.output;
    for (const char* pName : {"brightness", "contrast", "hue", "saturation", "sharpness", "gamma",
                              "color-enable", "white-balance", "backlight-compensation", "gain",
                              "pan", "tilt", "roll", "zoom", "exposure", "iris", "focus"}) {
        EXPECT_FALSE(ControlLine(first.output, pName).empty()) << pName << "\n" << first.output;
    }
    EXPECT_EQ("-5 (auto)      range -13 to 0, step 1, default -5, auto or manual",
              ControlLine(first.output, "exposure"));
    EXPECT_EQ("not supported", ControlLine(first.output, "gain"));
    const ToolRun second = RunTool("--device 1 --list-controls");
    EXPECT_EQ("not supported", ControlLine(second.output, "exposure"));

    const ToolRun set =
        RunTool("--device 2 --set exposure=-6 --auto white-balance --set focus=300 "
                "--set brightness=20 --set brightness=default --list-controls");
    EXPECT_EQ(0, set.exitCode) << set.output;
    EXPECT_EQ(0u, ControlLine(set.output, "exposure").find("-6 (manual) "));
    EXPECT_EQ(0u, ControlLine(set.output, "white-balance").find("4600 (auto) "));
    EXPECT_EQ(0u, ControlLine(set.output, "focus").find("300 (manual) "));
    EXPECT_EQ(0u, ControlLine(set.output, "brightness").find("0 (manual) "));
    EXPECT_TRUE(FolderContents().empty());
}

// A brightness set before the capture shows in the frame written: the
// grey scale's fourth step, drawn at 109, comes out lifted.
TEST_F(CaptureToolTest, CapturesWithTheControlsSet)
{
    const ToolRun run = RunTool("--set brightness=5000 --frames 3");
    ASSERT_EQ(0, run.exitCode) << run.output;
    std::ifstream file(m_folder / "frame.bmp", std::ios::binary);
    std::vector<char> data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_GT(data.size(), 54u + 320 * 3);
    // The file's rows run bottom-up from its pixel offset.
    const unsigned char* pBottom = reinterpret_cast<const unsigned char*>(data.data()) +
                                   Read32(data, 10);
    EXPECT_NEAR(109 + 63, GreyStepLevel(pBottom, 320, 3), 2);
}

// pMessage is the text between the "capture_tool: " prefix and the final newline, both of which
// the test adds.
struct BadInput {
    const char* pArguments;
    const char* pMessage;
};

const BadInput kBadInputs[] = {
    {"--size 0x45", "--size 0x45: out of range; --size takes a size the camera lists (see --list-modes), each side 1 to 16384"},
    {"--size 640x99999", "--size 640x99999: out of range; --size takes a size the camera lists (see --list-modes), each side 1 to 16384"},
    {"--size 640x", "--size 640x: not supported; --size takes a size the camera lists (see --list-modes), each side 1 to 16384"},
    {"--size 64.5x48", "--size 64.5x48: not supported; --size takes a size the camera lists (see --list-modes), each side 1 to 16384"},
    {"--size large", "--size large: not supported; --size takes a size the camera lists (see --list-modes), each side 1 to 16384"},
    {"--fps 0", "--fps 0: out of range; --fps takes frames per second from 1 to 60"},
    {"--fps -5", "--fps -5: out of range; --fps takes frames per second from 1 to 60"},
    {"--fps abc", "--fps abc: not a number; --fps takes frames per second from 1 to 60"},
    {"--fps 1000", "--fps 1000: out of range; --fps takes frames per second from 1 to 60"},
    {"--fps inf", "--fps inf: not a number; --fps takes frames per second from 1 to 60"},
    {"--frames -1", "--frames -1: out of range; --frames takes a number of frames from 1 to 100000"},
    {"--frames 0", "--frames 0: out of range; --frames takes a number of frames from 1 to 100000"},
    {"--frames abc", "--frames abc: not a number; --frames takes a number of frames from 1 to 100000"},
    {"--frames 2.5", "--frames 2.5: not a whole number; --frames takes a number of frames from 1 to 100000"},
    {"--seconds -2", "--seconds -2: out of range; --seconds takes seconds from 0.1 to 3600"},
    {"--seconds 0", "--seconds 0: out of range; --seconds takes seconds from 0.1 to 3600"},
    {"--device abc", "--device abc: not a number; --device takes a camera's position in the list, from 0 to 1023"},
    {"--device -1", "--device -1: out of range; --device takes a camera's position in the list, from 0 to 1023"},
    {"--device 7", "--device 7: out of range; this machine's cameras are at positions 0 to 2 (see --list)"},
    {"--frames 5 --seconds 2", "--frames and --seconds exclude each other; give one of them"},
    {"--list --frames 5", "--list and --frames exclude each other; --list captures nothing"},
    {"--list-modes --frames 5", "--list-modes and --frames exclude each other; --list-modes captures nothing"},
    {"--list --list-modes", "--list and --list-modes exclude each other; --list captures nothing"},
    {"--device 7 --list-modes", "--device 7: out of range; this machine's cameras are at positions 0 to 2 (see --list)"},
    {"--fps 10 --fps=20", "--fps given twice; give it once"},
    {"--output x.png", "--output x.png: not supported; --output takes a file name ending in .bmp"},
    {"--output shots/", "--output shots/: not supported; --output takes a file name ending in .bmp"},
    {"--output", "--output needs a value; --output takes a file name ending in .bmp"},
    {"--set brightness", "--set brightness: not supported; --set takes a control (see --list-controls) and a whole number in its range, or default"},
    {"--set shine=3", "--set shine=3: not supported; --set takes a control (see --list-controls) and a whole number in its range, or default"},
    {"--set gain=1.5", "--set gain=1.5: not a whole number; --set takes a control (see --list-controls) and a whole number in its range, or default"},
    {"--auto shine", "--auto shine: not supported; --auto takes a control for the camera to run by itself"},
    {"--list-controls --frames 5", "--list-controls and --frames exclude each other; --list-controls captures nothing"},
    {"--list --set gain=1", "--list and --set exclude each other; --list captures nothing"},
    {"--bogus", "unknown option --bogus; see capture_tool --help"},
    {"3", "unknown option 3; see capture_tool --help"},
};

TEST_F(CaptureToolTest, RefusesEveryBadCommandLineBeforeCapturing)
{
    for (const BadInput& input : kBadInputs) {
        SCOPED_TRACE(input.pArguments);
        const ToolRun run = RunTool(input.pArguments);
        EXPECT_EQ(2, run.exitCode) << run.output;
        // Compares the whole output, so one extra line, such as the start of a capture, fails the
        // row.
        EXPECT_EQ(std::string("capture_tool: ") + input.pMessage + "\n", run.output);
        // The rows share one folder, so a file left by one of them also fails those that follow.
        EXPECT_TRUE(FolderContents().empty());
    }
}

// Settings and sizes the camera does not take: refused with one line that
// says why, before anything is captured.
TEST_F(CaptureToolTest, RefusesSettingsTheCameraDoesNotTake)
{
    const BadInput kRefused[] = {
        {"--device 1 --set exposure=-6", "--set exposure=-6: the camera has no exposure control"},
        {"--set exposure=-20", "--set exposure=-20: out of range; the camera takes -13 to 0"},
        {"--auto brightness --list-controls", "--auto brightness: the camera offers manual only"},
        {"--size 800x600", "--size 800x600: device 0 lists no such size (see --list-modes)"},
        {"--device 2 --size 1280x721 --fps 30",
         "--size 1280x721: device 2 lists no such size (see --list-modes)"},
    };
    for (const BadInput& input : kRefused) {
        SCOPED_TRACE(input.pArguments);
        const ToolRun run = RunTool(input.pArguments);
        EXPECT_EQ(2, run.exitCode) << run.output;
        EXPECT_TRUE(Contains(run.output, std::string("capture_tool: ") + input.pMessage + "\n"))
            << run.output;
        EXPECT_FALSE(Contains(run.output, "Capturing")) << run.output;
        EXPECT_TRUE(FolderContents().empty());
    }
}

TEST_F(CaptureToolTest, SaysWhyTheFileCannotBeWritten)
{
    // Found before the capture, which then does not start.
    const ToolRun missing = RunTool("--frames 1 --output missing/frame.bmp");
    EXPECT_EQ(2, missing.exitCode) << missing.output;
    EXPECT_EQ("capture_tool: --output " + (m_folder / "missing/frame.bmp").string() +
                  ": cannot be written: No such file or directory\n",
              missing.output);
    // A folder whose name ends in .bmp passes the check of the extension, so the refusal has to
    // come from the attempt to open it.
    fs::create_directory(m_folder / "folder.bmp");
    const ToolRun folder = RunTool("--frames 1 --output folder.bmp");
    EXPECT_EQ(2, folder.exitCode) << folder.output;
    EXPECT_TRUE(Contains(folder.output, "folder.bmp: cannot be written: Is a directory"))
        << folder.output;
    EXPECT_FALSE(Contains(folder.output, "Capturing")) << folder.output;

    // A file that is there stays as it was when the capture is refused.
    {
        // The temporary stream is destroyed at the end of the statement, which flushes and closes
        // the file before the tool runs.
        std::ofstream(m_folder / "kept.bmp") << "kept";
    }
    EXPECT_EQ(2, RunTool("--device 7 --output kept.bmp").exitCode);
    std::ifstream kept(m_folder / "kept.bmp");
    EXPECT_EQ("kept", std::string(std::istreambuf_iterator<char>(kept), {}));

    // Found only when writing: a device that takes no data.
    fs::create_symlink("/dev/full", m_folder / "full.bmp");
    // /dev/full can be opened but fails each write for lack of space. The path thus passes the
    // check before the capture, and the error appears once the frame is there.
    const ToolRun full = RunTool("--frames 1 --output full.bmp");
    // Exit code 1 stands for a failure after the capture, where a refused command line gives 2.
    EXPECT_EQ(1, full.exitCode) << full.output;
    EXPECT_TRUE(Contains(full.output, "1 frame of 320x240")) << full.output;
    EXPECT_TRUE(Contains(full.output, "full.bmp: No space left on device")) << full.output;
}

} // namespace
