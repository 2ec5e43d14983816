#include "RgbOutputBuffers.h"

#include "YuvVideoFormat.h"

HRESULT DecideRgbOutputBuffers(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProp,
                               const AM_MEDIA_TYPE& output)
{
    if (!pAlloc || !pProp) {
        return E_POINTER;
    }
    RgbFrameLayout layout;
    if (!ReadRgbFrameLayout(output, &layout)) {
        return E_UNEXPECTED;
    }
    ALLOCATOR_PROPERTIES request = *pProp;
    if (request.cBuffers < 2) {
        request.cBuffers = 2;
    }
    if (request.cbBuffer < layout.lImageSize) {
        request.cbBuffer = layout.lImageSize;
    }
    if (request.cbAlign <= 0) {
        request.cbAlign = 1;
    }
    ALLOCATOR_PROPERTIES actual = {};
    const HRESULT hr = pAlloc->SetProperties(&request, &actual);
    if (FAILED(hr)) {
        return hr;
    }
    // An allocator may answer with less than it was asked for.
    if (actual.cBuffers < 1 || actual.cbBuffer < layout.lImageSize) {
        return E_FAIL;
    }
    return S_OK;
}
