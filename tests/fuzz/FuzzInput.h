// Reads a fuzzer's input as a stream of small decisions; past its end every
// read answers zero, so any input is a complete program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

class FuzzInput {
public:
    FuzzInput(const uint8_t* pData, size_t nSize) : m_pData(pData), m_nLeft(nSize) {}

    bool Done() const { return m_nLeft == 0; }

    template <class T>
    T Read()
    {
        T value{};
        const size_t n = m_nLeft < sizeof(T) ? m_nLeft : sizeof(T);
        std::memcpy(&value, m_pData, n);
        m_pData += n;
        m_nLeft -= n;
        return value;
    }

    uint8_t Byte() { return Read<uint8_t>(); }
    bool Flag() { return Byte() & 1; }

    // One of `count` choices.
    size_t Choice(size_t count) { return count ? Byte() % count : 0; }

    // Copies up to `size` bytes into `pTarget`, zero-filling what the input
    // lacks.
    void Fill(void* pTarget, size_t size)
    {
        const size_t n = m_nLeft < size ? m_nLeft : size;
        std::memcpy(pTarget, m_pData, n);
        std::memset(static_cast<uint8_t*>(pTarget) + n, 0, size - n);
        m_pData += n;
        m_nLeft -= n;
    }

private:
    const uint8_t* m_pData;
    size_t m_nLeft;
};
