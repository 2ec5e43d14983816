// An ordered, thread-safe list of what test filters were asked to do, so
// that a test can check the order in which a graph called them.
#pragma once

#include <mutex>
#include <string>
#include <vector>

class TestLog {
public:
    void Add(const std::string& entry)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_entries.push_back(entry);
    }
    std::vector<std::string> Entries() const
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_entries;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_entries.clear();
    }

private:
    mutable std::mutex m_lock;
    std::vector<std::string> m_entries;
};
