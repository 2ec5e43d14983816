// A device's modes by position, with or without a capture open on it: read
// from the stream capabilities of the pin whose stream a capture renders,
// or from the types that pin offers where it has none.
#include "manager/CaptureManager.h"

#include "channel/CaptureChannel.h"
#include "manager/DeviceModeList.h"
#include "manager/SlotCalls.h"

namespace {

// Bounds for a device that answers with nonsense: far more pins,
// capabilities or types than any camera has, and a capabilities block far
// larger than a video one.
const int kMaxPins = 64;
const int kMaxTypes = 4096;
const int kMaxCapsSize = 4096;

bool HasCategory(IPin* pPin, REFGUID category)
{
    IKsPropertySet* pProps = nullptr;
    if (FAILED(pPin->QueryInterface(IID_IKsPropertySet, reinterpret_cast<void**>(&pProps))) ||
        !pProps) {
        return false;
    }
    GUID pinCategory = GUID_NULL;
    DWORD cbReturned = 0;
    const HRESULT hr = pProps->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0,
                                   &pinCategory, sizeof(pinCategory), &cbReturned);
    pProps->Release();
    return SUCCEEDED(hr) && cbReturned == sizeof(pinCategory) && pinCategory == category;
}

// The output pin the capture graph builder renders for the preview
// category: the device's preview pin where it has one, else its capture
// pin (behind a Smart Tee), else, for a device that names no category, its
// first output pin. Null for a filter without an output pin.
IPin* RenderedPin(IBaseFilter* pFilter)
{
    IPin* apFound[3] = {}; // preview, capture, first output
    IEnumPins* pPins = nullptr;
    if (FAILED(pFilter->EnumPins(&pPins)) || !pPins) {
        return nullptr;
    }
    IPin* pPin = nullptr;
    for (int n = 0; n < kMaxPins && pPins->Next(1, &pPin, nullptr) == S_OK && pPin; n++) {
        PIN_DIRECTION direction = PINDIR_INPUT;
        if (SUCCEEDED(pPin->QueryDirection(&direction)) && direction == PINDIR_OUTPUT) {
            const int nSlot = HasCategory(pPin, PIN_CATEGORY_PREVIEW)   ? 0
                              : HasCategory(pPin, PIN_CATEGORY_CAPTURE) ? 1
                                                                        : 2;
            if (!apFound[nSlot]) {
                apFound[nSlot] = pPin;
                pPin->AddRef();
            }
        }
        pPin->Release();
        pPin = nullptr;
    }
    pPins->Release();
    IPin* pRendered = nullptr;
    for (IPin*& pFound : apFound) {
        if (pFound && !pRendered) {
            pRendered = pFound;
        } else if (pFound) {
            pFound->Release();
        }
        pFound = nullptr;
    }
    return pRendered;
}

// Every capability, never one past the count: Wine's capture filter
// answers S_OK with garbage there (measured under Wine 8.0). S_FALSE when
// the pin gives no video capabilities to read.
HRESULT ReadCapabilities(IAMStreamConfig* pConfig, DeviceModeList* pList)
{
    int nCount = 0;
    int nSize = 0;
    if (FAILED(pConfig->GetNumberOfCapabilities(&nCount, &nSize)) || nCount <= 0 ||
        nSize < int(sizeof(VIDEO_STREAM_CONFIG_CAPS)) || nSize > kMaxCapsSize) {
        return S_FALSE;
    }
    // Aligned for the caps' 64-bit members.
    LONGLONG aCaps[kMaxCapsSize / sizeof(LONGLONG)];
    BYTE* pCaps = reinterpret_cast<BYTE*>(aCaps);
    const int nLast = nCount < kMaxTypes ? nCount : kMaxTypes;
    for (int i = 0; i < nLast; i++) {
        AM_MEDIA_TYPE* pmt = nullptr;
        ZeroMemory(aCaps, sizeof(aCaps));
        const HRESULT hr = pConfig->GetStreamCaps(i, &pmt, pCaps);
        if (hr != S_OK || !pmt) {
            if (pmt) {
                DeleteMediaType(pmt);
            }
            continue;
        }
        const VIDEO_STREAM_CONFIG_CAPS* pVideo =
            reinterpret_cast<const VIDEO_STREAM_CONFIG_CAPS*>(pCaps);
        const bool bAdded = pList->Add(*pmt, pVideo->MinFrameInterval, pVideo->MaxFrameInterval);
        DeleteMediaType(pmt);
        if (!bAdded) {
            return E_OUTOFMEMORY;
        }
    }
    return S_OK;
}

// What the pin's enumerator offers, for a device without capabilities;
// each type at its own rate.
HRESULT ReadOfferedTypes(IPin* pPin, DeviceModeList* pList)
{
    IEnumMediaTypes* pTypes = nullptr;
    if (FAILED(pPin->EnumMediaTypes(&pTypes)) || !pTypes) {
        return S_OK;
    }
    HRESULT hr = S_OK;
    AM_MEDIA_TYPE* pmt = nullptr;
    for (int n = 0; n < kMaxTypes && pTypes->Next(1, &pmt, nullptr) == S_OK; n++) {
        if (!pmt) {
            continue;
        }
        const bool bAdded = pList->Add(*pmt, 0, 0);
        DeleteMediaType(pmt);
        pmt = nullptr;
        if (!bAdded) {
            hr = E_OUTOFMEMORY;
            break;
        }
    }
    pTypes->Release();
    return hr;
}

HRESULT ReadDeviceModes(IBaseFilter* pFilter, DeviceModeList* pList)
{
    IPin* pPin = RenderedPin(pFilter);
    if (!pPin) {
        return S_OK;
    }
    HRESULT hr = S_FALSE;
    IAMStreamConfig* pConfig = nullptr;
    if (SUCCEEDED(pPin->QueryInterface(IID_IAMStreamConfig, reinterpret_cast<void**>(&pConfig))) &&
        pConfig) {
        hr = ReadCapabilities(pConfig, pList);
        pConfig->Release();
    }
    if (hr == S_FALSE) {
        hr = ReadOfferedTypes(pPin, pList);
    }
    pPin->Release();
    return hr;
}

} // namespace

// The capture's own filter where one is open on the slot: a camera in use
// need not let a second instance of it answer. Else a filter bound for the
// question alone.
IBaseFilter* CaptureManager::OpenDeviceFilter(CaptureChannel* pChannel, LONG index)
{
    if (pChannel) {
        if (IBaseFilter* pFilter = pChannel->DeviceFilter()) {
            return pFilter;
        }
    }
    IMoniker* pMoniker = GetDeviceMoniker(index);
    if (!pMoniker) {
        return nullptr;
    }
    IBaseFilter* pFilter = nullptr;
    if (FAILED(pMoniker->BindToObject(nullptr, nullptr, IID_IBaseFilter,
                                      reinterpret_cast<void**>(&pFilter)))) {
        pFilter = nullptr;
    }
    pMoniker->Release();
    return pFilter;
}

// Under the slot's lock, so that no create or clear on the slot changes the
// capture being asked; refused inside callbacks, since the device's own
// locks may be held by a streaming thread waiting for one.
int32_t CaptureManager::ReadModes(LONG index, DeviceModeList* pList)
{
    return WithSlot(index, [this, index, pList](CaptureChannel* pChannel) -> int32_t {
        IBaseFilter* pFilter = OpenDeviceFilter(pChannel, index);
        if (!pFilter) {
            return DSCAPTURE_NO_DEVICE;
        }
        const HRESULT hr = ReadDeviceModes(pFilter, pList);
        pFilter->Release();
        return SUCCEEDED(hr) ? DSCAPTURE_OK : DSCAPTURE_REFUSED;
    });
}

int32_t CaptureManager::GetModeCount(LONG index, int32_t* pCount)
{
    if (!pCount) {
        return DSCAPTURE_BAD_ARGUMENT;
    }
    *pCount = 0;
    DeviceModeList list;
    const int32_t result = ReadModes(index, &list);
    if (result == DSCAPTURE_OK) {
        *pCount = list.Count();
    }
    return result;
}

int32_t CaptureManager::GetModes(LONG index, DSCAPTURE_MODE* pModes, int32_t capacity,
                                 int32_t* pCount)
{
    if (!pCount) {
        return DSCAPTURE_BAD_ARGUMENT;
    }
    *pCount = 0;
    if (capacity < 0 || (capacity > 0 && !pModes)) {
        return DSCAPTURE_BAD_ARGUMENT;
    }
    DeviceModeList list;
    const int32_t result = ReadModes(index, &list);
    if (result != DSCAPTURE_OK) {
        return result;
    }
    *pCount = list.Count();
    if (list.Count() > capacity) {
        return DSCAPTURE_BUFFER_TOO_SMALL;
    }
    for (int32_t i = 0; i < list.Count(); i++) {
        pModes[i] = list.Mode(i);
    }
    return DSCAPTURE_OK;
}
