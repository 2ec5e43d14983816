// Row converters with SSSE3 byte shuffles: sixteen pixels at a time, three
// 16-byte loads of BGR24 and three or four stores, the rest byte by byte.
#include "channel/PixelLayouts.h"

#if defined(__i386__) || defined(__x86_64__)

#include <cpuid.h>
#include <tmmintrin.h>

#include <atomic>
#include <cstring>

namespace {

// Compiled for SSSE3 alone; called only where the processor has it.
#define SSSE3 __attribute__((target("ssse3")))

// The four-byte layouts: each group of four pixels, twelve source bytes
// brought to the front of a register first, widened by one shuffle.
template <bool bSwap>
SSSE3 void WidenRow(const BYTE* pSource, BYTE* pDest, LONG width)
{
    const __m128i shuffle = bSwap ? _mm_setr_epi8(2, 1, 0, -128, 5, 4, 3, -128, 8, 7, 6, -128,
                                                  11, 10, 9, -128)
                                  : _mm_setr_epi8(0, 1, 2, -128, 3, 4, 5, -128, 6, 7, 8, -128, 9,
                                                  10, 11, -128);
    const __m128i alpha = _mm_set1_epi32(int(0xFF000000u));
    LONG x = 0;
    for (; x + 16 <= width; x += 16, pSource += 48, pDest += 64) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pSource));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pSource + 16));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pSource + 32));
        const __m128i p0 = a;
        const __m128i p1 = _mm_alignr_epi8(b, a, 12);
        const __m128i p2 = _mm_alignr_epi8(c, b, 8);
        const __m128i p3 = _mm_srli_si128(c, 4);
        __m128i* pOut = reinterpret_cast<__m128i*>(pDest);
        _mm_storeu_si128(pOut, _mm_or_si128(_mm_shuffle_epi8(p0, shuffle), alpha));
        _mm_storeu_si128(pOut + 1, _mm_or_si128(_mm_shuffle_epi8(p1, shuffle), alpha));
        _mm_storeu_si128(pOut + 2, _mm_or_si128(_mm_shuffle_epi8(p2, shuffle), alpha));
        _mm_storeu_si128(pOut + 3, _mm_or_si128(_mm_shuffle_epi8(p3, shuffle), alpha));
    }
    for (; x < width; x++, pSource += 3, pDest += 4) {
        pDest[0] = bSwap ? pSource[2] : pSource[0];
        pDest[1] = pSource[1];
        pDest[2] = bSwap ? pSource[0] : pSource[2];
        pDest[3] = 0xFF;
    }
}

// The shuffle that puts, into byte j of output register `out`, the byte of
// source register `in` that RGB24 wants there (blue and red swapped), or
// nothing (0x80). Pixel p of a group sits at bytes 3p to 3p + 2.
struct SwapMasks {
    alignas(16) signed char aMasks[3][3][16];
    constexpr SwapMasks() : aMasks{}
    {
        for (int out = 0; out < 3; out++) {
            for (int in = 0; in < 3; in++) {
                for (int j = 0; j < 16; j++) {
                    const int k = out * 16 + j;
                    const int from = k / 3 * 3 + (2 - k % 3);
                    aMasks[out][in][j] = from / 16 == in ? static_cast<signed char>(from % 16) : -128;
                }
            }
        }
    }
};

// Made by the compiler, so that loading the library runs nothing for it.
constexpr SwapMasks s_masks;

SSSE3 __m128i Mask(const SwapMasks& masks, int out, int in)
{
    return _mm_load_si128(reinterpret_cast<const __m128i*>(masks.aMasks[out][in]));
}

SSSE3 void SwapRow(const BYTE* pSource, BYTE* pDest, LONG width)
{
    // Output register 0 draws on inputs 0 and 1, 1 on all three, 2 on 1 and 2.
    const __m128i m00 = Mask(s_masks, 0, 0), m01 = Mask(s_masks, 0, 1);
    const __m128i m10 = Mask(s_masks, 1, 0), m11 = Mask(s_masks, 1, 1), m12 = Mask(s_masks, 1, 2);
    const __m128i m21 = Mask(s_masks, 2, 1), m22 = Mask(s_masks, 2, 2);
    LONG x = 0;
    for (; x + 16 <= width; x += 16, pSource += 48, pDest += 48) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pSource));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pSource + 16));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pSource + 32));
        __m128i* pOut = reinterpret_cast<__m128i*>(pDest);
        _mm_storeu_si128(pOut, _mm_or_si128(_mm_shuffle_epi8(a, m00), _mm_shuffle_epi8(b, m01)));
        _mm_storeu_si128(pOut + 1,
                         _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, m10), _mm_shuffle_epi8(b, m11)),
                                      _mm_shuffle_epi8(c, m12)));
        _mm_storeu_si128(pOut + 2, _mm_or_si128(_mm_shuffle_epi8(b, m21), _mm_shuffle_epi8(c, m22)));
    }
    for (; x < width; x++, pSource += 3, pDest += 3) {
        pDest[0] = pSource[2];
        pDest[1] = pSource[1];
        pDest[2] = pSource[0];
    }
}

void CopyRow(const BYTE* pSource, BYTE* pDest, LONG width)
{
    memcpy(pDest, pSource, size_t(width) * 3);
}

const RowConverters kVectorRows = {{CopyRow, SwapRow, WidenRow<false>, WidenRow<true>}};

bool HasSsse3()
{
    unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
    return __get_cpuid(1, &eax, &ebx, &ecx, &edx) && (ecx & bit_SSSE3) != 0;
}

// Kept in a plain atomic rather than a local static: with a local static
// in the module, MinGW's runtime takes a handle at each load of the
// library that no unload gives back (measured under Wine: the reload
// suite). Two threads that ask first both ask the processor, alike.
std::atomic<int> g_nSsse3{-1};

} // namespace

const RowConverters* VectorRows()
{
    int nSsse3 = g_nSsse3.load(std::memory_order_relaxed);
    if (nSsse3 < 0) {
        nSsse3 = HasSsse3() ? 1 : 0;
        g_nSsse3.store(nSsse3, std::memory_order_relaxed);
    }
    return nSsse3 ? &kVectorRows : nullptr;
}

#else

const RowConverters* VectorRows()
{
    return nullptr;
}

#endif
