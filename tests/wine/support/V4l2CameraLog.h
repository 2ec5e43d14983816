// What reached the fake V4L2 camera, read back from its log
// ($FAKE_V4L2_LOG, which wine-prefix.sh names for a suite run on that
// camera): one line per call, as tests/wine/v4l2 writes it, each without
// the process id that begins it in the file.
#pragma once

#include <string>
#include <vector>

class V4l2CameraLog {
public:
    // False when the suite runs without the camera's log.
    static bool IsAvailable();

    // Lines from here on are the ones the queries below look at.
    void Mark();
    std::vector<std::string> Lines() const;
    // Lines since the mark that hold `text`: how many, and the last (empty
    // when none).
    int Count(const std::string& text) const;
    std::string Last(const std::string& text) const;
    // Waits, at most `milliseconds`, for a line that holds `text`.
    bool WaitFor(const std::string& text, unsigned long milliseconds) const;
    // Files of the camera opened since the mark and still open.
    int FilesOpen() const;

private:
    size_t m_nMark = 0;
};
