/*
 * Turns the command line into a checked ToolOptions, or into one line that says why it was
 * refused. A single table drives the work: each entry pairs an option's name and help text with
 * either a reader function or a flag member. ParseToolOptions looks every argument up there, hands
 * the value to the entry's reader, and turns the reader's verdict into a message. Conflicts
 * between options are checked only after all arguments are read. ToolUsage prints the same table,
 * so the help and the refusals share their wording.
 */
#include "ToolOptions.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "ControlNames.h"

namespace {

const std::string kTool = "capture_tool: ";

// Slots of the library's capture table, and so the positions it can open.
const int32_t kPositions = 1024;

// The values index kReasons in Refusal, so the two must keep the same order.
enum class Verdict { Accepted, NotANumber, NotAWholeNumber, OutOfRange, NotSupported };

// A valued option needs `pfnRead` and a flag needs `pFlag`: ParseToolOptions picks between them by
// whether `pValue` is null and uses the chosen pointer unchecked.
struct KnownOption {
    const char* pName;
    const char* pValue;      // what the value is called in the usage; null for a flag
    // A noun phrase for a valued option, printed after "takes", and a verb phrase for a flag,
    // printed after "it".
    const char* pAccepted;   // what the option takes
    const char* pDefault;    // what happens without it
    Verdict (*pfnRead)(const std::string& value, ToolOptions* pOptions);
    bool ToolOptions::*pFlag = nullptr; // what a flag sets
    bool bRepeatable = false;           // may be given more than once
};

// A decimal number as people type it: an optional sign, digits, an
// optional fraction. No exponents, hexadecimal, infinities or spaces.
bool ReadDecimal(const std::string& text, double* pValue)
{
    size_t i = (!text.empty() && (text[0] == '-' || text[0] == '+')) ? 1 : 0;
    size_t digits = 0;
    bool point = false;
    for (; i < text.size(); i++) {
        if (text[i] >= '0' && text[i] <= '9') {
            digits++;
        } else if (text[i] == '.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    // Catches "", "-" and ".", which pass the loop without a digit; "5." and ".5" are accepted.
    if (digits == 0) {
        return false;
    }
    *pValue = std::strtod(text.c_str(), nullptr);
    // A string of several hundred digits overflows strtod to infinity and is refused here.
    return std::isfinite(*pValue);
}

Verdict ReadWhole(const std::string& text, int32_t low, int32_t high, int32_t* pValue)
{
    double value = 0;
    if (!ReadDecimal(text, &value)) {
        return Verdict::NotANumber;
    }
    // Tests the number and not its spelling: "5.0" reads as 5, "2.5" is refused. This comes before
    // the range check, so "2000.5" for --device is reported as not whole.
    if (value != std::floor(value)) {
        return Verdict::NotAWholeNumber;
    }
    // Must come before the cast, since converting a double that does not fit an int32_t is
    // undefined. A double holds every int32_t exactly, so the comparison is exact even at
    // INT32_MIN and INT32_MAX.
    if (value < low || value > high) {
        return Verdict::OutOfRange;
    }
    *pValue = int32_t(value);
    return Verdict::Accepted;
}

Verdict ReadReal(const std::string& text, double low, double high, double* pValue)
{
    double value = 0;
    if (!ReadDecimal(text, &value)) {
        return Verdict::NotANumber;
    }
    // Both ends are accepted.
    if (value < low || value > high) {
        return Verdict::OutOfRange;
    }
    *pValue = value;
    return Verdict::Accepted;
}

Verdict ReadDevice(const std::string& text, ToolOptions* pOptions)
{
    return ReadWhole(text, 0, kPositions - 1, &pOptions->device);
}

Verdict ReadFrames(const std::string& text, ToolOptions* pOptions)
{
    // Starts at 1 because 0 in `frames` means that no frame count was set.
    return ReadWhole(text, 1, 100000, &pOptions->frames);
}

Verdict ReadSeconds(const std::string& text, ToolOptions* pOptions)
{
    return ReadReal(text, 0.1, 3600, &pOptions->seconds);
}

// The library asks the device for a rate as a frame time; typical cameras
// run between one and sixty frames a second.
Verdict ReadFps(const std::string& text, ToolOptions* pOptions)
{
    return ReadReal(text, 1, 60, &pOptions->fps);
}

// Any width and height; whether the camera lists the size is the camera's
// to say once it is open.
Verdict ReadSize(const std::string& text, ToolOptions* pOptions)
{
    const size_t x = text.find('x');
    // Only digits and 'x' may appear, which shuts out the signs and fractions ReadWhole would
    // take, as in "+640x480". A second 'x' passes here but lands in the height: "640x480x2" leaves
    // "480x2", which is no number.
    if (x == std::string::npos || text.find_first_not_of("0123456789x") != std::string::npos) {
        return Verdict::NotSupported;
    }
    int32_t width = 0;
    int32_t height = 0;
    const Verdict verdict = ReadWhole(text.substr(0, x), 1, 16384, &width);
    if (verdict != Verdict::Accepted) {
        // A missing or malformed side is reported as an unsupported size, while a side such as 0
        // or 20000 keeps the more exact "out of range".
        return verdict == Verdict::OutOfRange ? verdict : Verdict::NotSupported;
    }
    const Verdict heightVerdict = ReadWhole(text.substr(x + 1), 1, 16384, &height);
    if (heightVerdict != Verdict::Accepted) {
        return heightVerdict == Verdict::OutOfRange ? heightVerdict : Verdict::NotSupported;
    }
    // Stored only once both sides are accepted, so a refused size never leaves a width without its
    // height.
    pOptions->width = width;
    pOptions->height = height;
    return Verdict::Accepted;
}

bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}

// The file is always a BMP file; a name that says otherwise is refused
// rather than written with the wrong contents.
Verdict ReadOutput(const std::string& text, ToolOptions* pOptions)
{
    const std::string suffix = ".bmp";
    // Asks for a name before the suffix: ".bmp" is too short, and in "out/.bmp" the character at 8
    // - 4 - 1 = 3 is the slash. The length test must come first, or the index would wrap below
    // zero.
    if (text.size() <= suffix.size() || IsSeparator(text[text.size() - suffix.size() - 1])) {
        return Verdict::NotSupported;
    }
    for (size_t i = 0; i < suffix.size(); i++) {
        const char c = text[text.size() - suffix.size() + i];
        // Folds ASCII capitals only, so "A.BMP" passes; the name is stored as typed.
        if ((c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c) != suffix[i]) {
            return Verdict::NotSupported;
        }
    }
    pOptions->output = text;
    return Verdict::Accepted;
}

// NAME=VALUE: a control's name and a whole number, or "default". Whether
// the camera has the control and takes the value only the camera says.
Verdict ReadSet(const std::string& text, ToolOptions* pOptions)
{
    const size_t equals = text.find('=');
    ControlSetting setting{0, ControlSetting::Value, 0};
    // Splits at the first '=': "gain=5" looks up "gain" and leaves "5" as the value.
    if (equals == std::string::npos || !FindControl(text.substr(0, equals), &setting.control)) {
        return Verdict::NotSupported;
    }
    const std::string value = text.substr(equals + 1);
    if (value == "default") {
        setting.kind = ControlSetting::Default;
    } else {
        const Verdict verdict = ReadWhole(value, INT32_MIN, INT32_MAX, &setting.value);
        if (verdict != Verdict::Accepted) {
            return verdict;
        }
    }
    // Appended, not merged: naming a control twice leaves two entries in the order given.
    pOptions->controls.push_back(setting);
    return Verdict::Accepted;
}

Verdict ReadAuto(const std::string& text, ToolOptions* pOptions)
{
    ControlSetting setting{0, ControlSetting::Auto, 0};
    if (!FindControl(text, &setting.control)) {
        return Verdict::NotSupported;
    }
    pOptions->controls.push_back(setting);
    return Verdict::Accepted;
}

// The order here is the order of the usage text. The defaults are only words for that text; the
// real ones are ToolOptions' initial values, so change both together.
const KnownOption kOptions[] = {
    {"--list", nullptr, "lists the cameras and captures nothing", nullptr, nullptr,
     &ToolOptions::listOnly},
    {"--list-modes", nullptr, "lists the --device camera's sizes, subtypes and rates",
     nullptr, nullptr, &ToolOptions::listModes},
    {"--device", "N", "a camera's position in the list, from 0 to 1023", "0", ReadDevice},
    {"--frames", "N", "a number of frames from 1 to 100000", "stop after --seconds", ReadFrames},
    {"--seconds", "S", "seconds from 0.1 to 3600", "3", ReadSeconds},
    {"--size", "WxH", "a size the camera lists (see --list-modes), each side 1 to 16384",
     "the camera's own size", ReadSize},
    {"--fps", "F", "frames per second from 1 to 60", "the camera's own rate", ReadFps},
    {"--output", "FILE.bmp", "a file name ending in .bmp", "frame.bmp", ReadOutput},
    {"--list-controls", nullptr,
     "lists the --device camera's controls with their ranges and values", nullptr, nullptr,
     &ToolOptions::listControls},
    {"--set", "NAME=VALUE",
     "a control (see --list-controls) and a whole number in its range, or default",
     "the camera's own settings", ReadSet, nullptr, true},
    {"--auto", "NAME", "a control for the camera to run by itself", nullptr, ReadAuto, nullptr,
     true},
    {"--frame-times", nullptr, "prints each frame's number and times as it comes", nullptr,
     nullptr, &ToolOptions::frameTimes},
};

// The result points into the static table, so callers may keep it.
const KnownOption* FindOption(const std::string& name)
{
    for (const KnownOption& option : kOptions) {
        if (name == option.pName) {
            return &option;
        }
    }
    return nullptr;
}

std::string Accepts(const KnownOption& option)
{
    return std::string(option.pName) + " takes " + option.pAccepted;
}

std::string Refusal(const KnownOption& option, const std::string& value, Verdict verdict)
{
    static const char* const kReasons[] = {"", "not a number", "not a whole number", "out of range",
                                           "not supported"};
    // For --device 2000 this gives "capture_tool: --device 2000: out of range; --device takes a
    // camera's position in the list, from 0 to 1023".
    return kTool + option.pName + " " + value + ": " + kReasons[int(verdict)] + "; " +
           Accepts(option);
}

bool Given(const std::vector<const KnownOption*>& given, const char* pName)
{
    for (const KnownOption* pOption : given) {
        if (std::string(pOption->pName) == pName) {
            return true;
        }
    }
    return false;
}

} // namespace

// Works left to right and stops at the first refusal. Values are stored as they are read, so after
// Help or Refused `pOptions` may already hold the earlier ones.
ToolCommand ParseToolOptions(int argc, char** argv, ToolOptions* pOptions, std::string* pMessage)
{
    std::vector<const KnownOption*> given;
    for (int i = 1; i < argc; i++) {
        std::string name = argv[i];
        // Answers at once, so mistakes further right go unreported; a mistake further left has
        // already been refused.
        if (name == "--help" || name == "-h") {
            return ToolCommand::Help;
        }
        std::string value;
        const size_t equals = name.find('=');
        // Only the first '=' separates option and value: "--set=gain=5" becomes "--set" with
        // "gain=5", which ReadSet splits again.
        const bool inlineValue = name.compare(0, 2, "--") == 0 && equals != std::string::npos;
        if (inlineValue) {
            value = name.substr(equals + 1);
            name.resize(equals);
        }
        const KnownOption* pOption = FindOption(name);
        if (!pOption) {
            *pMessage = kTool + "unknown option " + argv[i] + "; see capture_tool --help";
            return ToolCommand::Refused;
        }
        if (!pOption->bRepeatable && Given(given, pOption->pName)) {
            *pMessage = kTool + name + " given twice; give it once";
            return ToolCommand::Refused;
        }
        given.push_back(pOption);
        if (!pOption->pValue) {
            if (inlineValue) {
                *pMessage = kTool + name + " takes no value; it " + pOption->pAccepted;
                return ToolCommand::Refused;
            }
            pOptions->*pOption->pFlag = true;
            continue;
        }
        if (!inlineValue) {
            if (i + 1 >= argc) {
                *pMessage = kTool + name + " needs a value; " + Accepts(*pOption);
                return ToolCommand::Refused;
            }
            // Takes the next argument whatever it looks like. So "--device -1" reaches the reader
            // and is refused as out of range, and "--frames --help" is refused as not a number.
            value = argv[++i];
        }
        const Verdict verdict = pOption->pfnRead(value, pOptions);
        if (verdict != Verdict::Accepted) {
            *pMessage = Refusal(*pOption, value, verdict);
            return ToolCommand::Refused;
        }
    }
    // Asks what was typed, not what the fields hold, because `seconds` is 3.0 even when the option
    // is absent.
    if (Given(given, "--frames") && Given(given, "--seconds")) {
        *pMessage = kTool + "--frames and --seconds exclude each other; give one of them";
        return ToolCommand::Refused;
    }
    // A listing captures nothing; the modes and the controls are the
    // --device camera's, and the controls are listed after any setting.
    for (const std::string listing : {"--list", "--list-modes", "--list-controls"}) {
        if (!Given(given, listing.c_str())) {
            continue;
        }
        for (const KnownOption* pOption : given) {
            const std::string name = pOption->pName;
            // Lists what may stand beside a listing: "--list-controls --device 1 --set gain=5"
            // passes, while "--list --device 1" and "--list --list-modes" are refused.
            const bool bTaken = name == listing || (name == "--device" && listing != "--list") ||
                                ((name == "--set" || name == "--auto") &&
                                 listing == "--list-controls");
            if (!bTaken) {
                *pMessage = kTool + listing + " and " + name + " exclude each other; " + listing +
                            " captures nothing";
                return ToolCommand::Refused;
            }
        }
    }
    return ToolCommand::Capture;
}

std::string ToolUsage()
{
    std::string usage =
        "usage: capture_tool [--device N] [--frames N | --seconds S] [--size WxH] [--fps F]\n"
        "                    [--output FILE.bmp] [--set NAME=VALUE]... [--auto NAME]...\n"
        "                    [--frame-times]\n"
        "       capture_tool --list\n"
        "       capture_tool [--device N] --list-modes\n"
        "       capture_tool [--device N] [--set NAME=VALUE]... [--auto NAME]... --list-controls\n"
        "Lists the cameras, captures from one of them while it shows the frame count\n"
        "and rate, and writes the last frame to a BMP file (a relative name is taken\n"
        "from the current folder). Ctrl-C ends the capture early: the last frame is\n"
        "written and the summary printed all the same, and the exit status is 130.\n"
        "--set and --auto may be given for several controls; they are set before the\n"
        "capture starts. The summary gives the rate the frames arrived at and, from a\n"
        "camera that stamps its frames, the rate of the camera's own times and the\n"
        "frames lost on the way.\n";
    for (const KnownOption& option : kOptions) {
        std::string left = std::string("  ") + option.pName;
        if (option.pValue) {
            left += std::string(" ") + option.pValue;
        }
        // Pads the left column to 22 characters, but would also cut a longer one. The longest now,
        // "  --output FILE.bmp", has 19.
        left.resize(22, ' ');
        usage += left + option.pAccepted;
        if (option.pDefault) {
            usage += std::string(" (default: ") + option.pDefault + ")";
        }
        usage += "\n";
    }
    // --help is added by hand, since the parser handles it before the table lookup; its spacing
    // matches the 22-character column.
    return usage + "  --help              shows this text\n";
}

// `positions` is a count, so the last valid position is one less: with 3 cameras the line says 0
// to 2.
std::string DeviceOutOfRange(int32_t device, int32_t positions)
{
    return kTool + "--device " + std::to_string(device) +
           ": out of range; this machine's cameras are at positions 0 to " +
           std::to_string(positions - 1) + " (see --list)";
}

std::string OutputNotWritable(const std::string& path, const std::string& reason)
{
    return kTool + "--output " + path + ": cannot be written: " + reason;
}
