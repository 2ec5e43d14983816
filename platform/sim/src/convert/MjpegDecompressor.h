// The platform's MJPEG Decompressor (CLSID_MjpegDec): MJPG video in, each
// sample one JPEG image, bottom-up RGB24 or RGB32 of the same size out.
#pragma once

#include "JpegDecoder.h"
#include "YuvVideoFormat.h"
#include "com/LiveObject.h"
#include "kit/kit.h"

namespace sim {

class CMjpegDecompressor final : public CTransformFilter {
public:
    explicit CMjpegDecompressor(HRESULT* phr);

    // MEDIATYPE_Video / MEDIASUBTYPE_MJPG with a VIDEOINFOHEADER naming the
    // 'MJPG' code, as the platform documents its input; nothing else.
    HRESULT CheckInputType(const CMediaType* mtIn) override;
    // RGB24 or RGB32, bottom-up, of the input's width and height.
    HRESULT CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) override;
    // RGB24 first, then RGB32, at the input's size and frame rate.
    HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override;
    // At least two buffers of a whole output frame.
    HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProp) override;
    // A sample that is no JPEG image of the type's size is dropped
    // (S_FALSE), never decoded past its data.
    HRESULT Transform(IMediaSample* pIn, IMediaSample* pOut) override;
    HRESULT SetMediaType(PIN_DIRECTION direction, const CMediaType* pmt) override;

private:
    // Set while stopped or on the streaming thread, and read there.
    LONG m_lWidth;
    LONG m_lHeight;
    RgbFrameLayout m_Output;
    CJpegDecoder m_decoder; // streaming thread only
    CLiveObject m_liveObject{"MjpegDecompressor"};
};

// CoCreateInstance's creator of CLSID_MjpegDec: a class of the Windows
// converter profile only (REGDB_E_CLASSNOTREG otherwise), as Wine 8.0
// offers no such decoder for a camera's MJPG.
HRESULT CreateMjpegDecompressor(IUnknown* pOuter, REFIID riid, void** ppv);

} // namespace sim
