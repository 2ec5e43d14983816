// What the benchmark prints: each figure with its value, its target and
// whether it meets it, and plain measurements beside them.
#pragma once

#include <string>
#include <vector>

class BenchReport {
public:
    void Figure(const std::string& name, const std::string& value, const std::string& target,
                bool bPass);
    void Note(const std::string& name, const std::string& value);
    // One line per failed figure and the count; true when all passed.
    bool Summarize() const;

private:
    std::vector<std::string> m_failed;
    int m_nFigures = 0;
};

// printf into a std::string.
std::string Format(const char* pFormat, ...) __attribute__((format(printf, 1, 2)));
