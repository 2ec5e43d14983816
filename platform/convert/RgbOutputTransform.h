// Base of the filters that turn one kind of video into bottom-up RGB of the
// same size. It takes care of the output side: which RGB types are offered
// for the connected input (a list the filter gives, in order), that an
// output type keeps the input's size, the output buffers and the agreed
// output layout. A derived filter reads its input types
// (ReadInputPicture), records the input type it is given (SetInputType)
// and converts (Transform).
#pragma once

#include "YuvVideoFormat.h"
#include "platform.h"

class CRgbOutputTransform : public CTransformFilter {
public:
    // `apOutputSubtypes`: the RGB24 and RGB32 subtypes offered, best first;
    // the array outlives the filter.
    CRgbOutputTransform(LPUNKNOWN pUnk, REFCLSID clsid, const GUID* const* apOutputSubtypes,
                        int nOutputSubtypes, HRESULT* phr);

    // Whatever ReadInputPicture takes.
    HRESULT CheckInputType(const CMediaType* mtIn) override;
    // RGB24 or RGB32, bottom-up, of the input's width and height.
    HRESULT CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) override;
    // The offered subtypes in order, at the input's size and frame rate.
    HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override;
    // At least two buffers of a whole output frame: one being converted
    // while downstream holds the other. E_FAIL when the allocator gives
    // less.
    HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProp) override;
    // The output type sets m_Output; the input type goes to SetInputType.
    HRESULT SetMediaType(PIN_DIRECTION direction, const CMediaType* pmt) override;

protected:
    // False for an input type the filter does not take; else its size and
    // rate in `pPicture`.
    virtual bool ReadInputPicture(const AM_MEDIA_TYPE& mt, VideoPicture* pPicture) = 0;
    // The input type just agreed; a failure refuses it.
    virtual HRESULT SetInputType(const AM_MEDIA_TYPE& mt) = 0;

    // The agreed output layout; set while stopped or on the streaming
    // thread, as a sample brings a new type, and read there.
    RgbFrameLayout m_Output;

private:
    const GUID* const* const m_apOutputSubtypes;
    const int m_nOutputSubtypes;
};
