/*
 * Prints each result as one aligned line, flushed at once, and remembers the names of failed
 * figures. Figure feeds the count and the list that Summarize turns into totals and a verdict,
 * while Note touches neither. With no figures at all, Summarize returns true.
 */
#include "BenchReport.h"

#include <cstdarg>
#include <cstdio>

std::string Format(const char* pFormat, ...)
{
    // Longer text is cut at 511 characters plus the terminating zero.
    char text[512];
    va_list args;
    va_start(args, pFormat);
    std::vsnprintf(text, sizeof(text), pFormat, args);
    va_end(args);
    return text;
}

void BenchReport::Figure(const std::string& name, const std::string& value,
                         const std::string& target, bool bPass)
{
    m_nFigures++;
    std::printf("%s  %-52s %-30s target %s\n", bPass ? "PASS" : "FAIL", name.c_str(),
                value.c_str(), target.c_str());
    std::fflush(stdout);
    if (!bPass) {
        m_failed.push_back(name);
    }
}

void BenchReport::Note(const std::string& name, const std::string& value)
{
    std::printf("      %-52s %s\n", name.c_str(), value.c_str());
    std::fflush(stdout);
}

bool BenchReport::Summarize() const
{
    std::printf("\n%d figures, %d passed, %zu failed\n", m_nFigures,
                m_nFigures - int(m_failed.size()), m_failed.size());
    for (const std::string& name : m_failed) {
        std::printf("  failed: %s\n", name.c_str());
    }
    return m_failed.empty();
}
