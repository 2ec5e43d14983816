#include "V4l2CameraLog.h"

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

namespace {

// The log's Linux path, through the drive Wine maps to the root.
std::string LogPath()
{
    const char* pszPath = std::getenv("FAKE_V4L2_LOG");
    return pszPath && *pszPath ? std::string("Z:") + pszPath : std::string();
}

std::vector<std::string> ReadAll()
{
    std::vector<std::string> lines;
    std::ifstream file(LogPath());
    std::string line;
    while (std::getline(file, line)) {
        const size_t space = line.find(' ');
        lines.push_back(space == std::string::npos ? line : line.substr(space + 1));
    }
    return lines;
}


} // namespace

bool V4l2CameraLog::IsAvailable()
{
    return !LogPath().empty();
}

void V4l2CameraLog::Mark()
{
    m_nMark = ReadAll().size();
}

std::vector<std::string> V4l2CameraLog::Lines() const
{
    std::vector<std::string> lines = ReadAll();
    lines.erase(lines.begin(), lines.begin() + std::min(m_nMark, lines.size()));
    return lines;
}

int V4l2CameraLog::Count(const std::string& text) const
{
    int n = 0;
    for (const std::string& line : Lines()) {
        n += line.find(text) != std::string::npos ? 1 : 0;
    }
    return n;
}

std::string V4l2CameraLog::Last(const std::string& text) const
{
    std::string last;
    for (const std::string& line : Lines()) {
        if (line.find(text) != std::string::npos) {
            last = line;
        }
    }
    return last;
}

bool V4l2CameraLog::WaitFor(const std::string& text, unsigned long milliseconds) const
{
    const DWORD start = GetTickCount();
    // The camera writes its log from Wine's threads, with nothing to wait
    // on from here: the file is looked at again every few milliseconds.
    while (Count(text) == 0) {
        if (GetTickCount() - start >= milliseconds) {
            return false;
        }
        Sleep(20);
    }
    return true;
}

// "v4l2_open /dev/video0 ... = 15" and "open64 /dev/video0 = 13" open a
// file, "v4l2_close 15" and "close 13" close it.
int V4l2CameraLog::FilesOpen() const
{
    std::set<std::string> open;
    for (const std::string& line : Lines()) {
        std::istringstream words(line);
        std::string call, argument;
        words >> call >> argument;
        if (call == "v4l2_open" || call == "open" || call == "open64") {
            // A failed open ends in an error's name instead.
            const size_t equals = line.rfind("= ");
            const std::string fd = equals == std::string::npos ? "" : line.substr(equals + 2);
            if (!fd.empty() && fd.find_first_not_of("0123456789") == std::string::npos) {
                open.insert(fd);
            }
        } else if (call == "v4l2_close" || call == "close") {
            open.erase(argument);
        }
    }
    return int(open.size());
}
