// The YUV to RGB converter filter: YUY2 or NV12 in, RGB24 or RGB32 of the
// same size out, rows turned bottom-up, each frame converted as it passes.
// Created through CreateYuvToRgbConverter (YuvToRgbConverterClass.h).
#pragma once

#include "YuvVideoFormat.h"
#include "platform.h"

class CYuvToRgbConverter : public CTransformFilter {
public:
    CYuvToRgbConverter(LPUNKNOWN pUnk, HRESULT* phr);

    // YUY2 or NV12 video in a VIDEOINFOHEADER; anything else is refused.
    HRESULT CheckInputType(const CMediaType* mtIn) override;
    // RGB24 or RGB32, bottom-up, of the input's width and height.
    HRESULT CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) override;
    // RGB24 first, then RGB32, at the input's size and frame rate.
    HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override;
    // At least two buffers of a whole output frame: one being converted
    // while downstream holds the other.
    HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProp) override;
    // A frame shorter than its layout is dropped (S_FALSE) rather than
    // read past its end.
    HRESULT Transform(IMediaSample* pIn, IMediaSample* pOut) override;

    HRESULT SetMediaType(PIN_DIRECTION direction, const CMediaType* pmt) override;

private:
    // The agreed layouts; set while stopped or on the streaming thread, as
    // a sample brings a new input type, and read there.
    YuvFrameLayout m_Input;
    RgbFrameLayout m_Output;
};
