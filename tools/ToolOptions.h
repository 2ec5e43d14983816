// The capture tool's command line: every option and what it accepts, read
// and checked before anything is loaded or captured.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One camera control to set before the capture starts (or the listing).
struct ControlSetting {
    enum Kind { Value, Auto, Default };
    int32_t control;
    Kind kind;
    int32_t value; // for Value
};

struct ToolOptions {
    bool listOnly = false;
    bool listModes = false;      // the modes of `device`, and no capture
    bool listControls = false;   // the controls of `device`, and no capture
    bool frameTimes = false;     // a line for each frame, with its number and times
    std::vector<ControlSetting> controls; // in the order given
    int32_t device = 0;
    int32_t frames = 0;          // stop after this many frames, when set
    double seconds = 3.0;        // else after this long
    int32_t width = 0;           // 0: the device's own format
    int32_t height = 0;
    double fps = 0.0;            // 0: the device's own rate
    std::string output = "frame.bmp";
};

enum class ToolCommand {
    Capture,   // list the devices, then capture unless a listing was asked for
    Help,      // print the usage
    Refused,   // a bad command line; the message says why
};

// Reads the arguments into `pOptions`. A refusal leaves in `pMessage` one
// line that names the option, the value and what the option accepts.
ToolCommand ParseToolOptions(int argc, char** argv, ToolOptions* pOptions, std::string* pMessage);

// The usage text, with every option, what it takes and its default.
std::string ToolUsage();

// The line that refuses a device position the machine does not have;
// `positions` is how many it has.
std::string DeviceOutOfRange(int32_t device, int32_t positions);

// The line that refuses an output file that cannot be written, with the
// system's reason.
std::string OutputNotWritable(const std::string& path, const std::string& reason);
