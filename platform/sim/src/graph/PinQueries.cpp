// Pin and filter questions shared by the graph manager and the builder.
#include "graph/PinQueries.h"

#include "kit/kit.h"

namespace sim {

// Answers questions about filters and pins by asking their COM interfaces afresh on each call,
// keeping no state of its own. A null argument or a failed query gives an empty list, a null
// reference or false, so callers get no error code and cannot tell a failure from a plain no.
std::vector<CComRef<IPin>> FilterPins(IBaseFilter* pFilter)
{
    std::vector<CComRef<IPin>> pins;
    CComRef<IEnumPins> pEnum;
    if (!pFilter || FAILED(pFilter->EnumPins(pEnum.Out())) || !pEnum) {
        return pins;
    }
    for (;;) {
        IPin* pPin = nullptr;
        ULONG cFetched = 0;
        if (pEnum->Next(1, &pPin, &cFetched) != S_OK || !pPin) {
            break;
        }
        pins.emplace_back();
        // Next hands over a reference already counted, so it is attached; another AddRef would
        // leak the pin.
        pins.back().Attach(pPin);
    }
    return pins;
}

CComRef<IBaseFilter> PinOwner(IPin* pPin)
{
    CComRef<IBaseFilter> pFilter;
    PIN_INFO info;
    ZeroMemory(&info, sizeof(info));
    if (pPin && SUCCEEDED(pPin->QueryPinInfo(&info))) {
        // QueryPinInfo returns the filter with a reference the caller must release; attaching it
        // passes that duty to pFilter.
        pFilter.Attach(info.pFilter);
    }
    return pFilter;
}

CComRef<IPin> PinPeer(IPin* pPin)
{
    CComRef<IPin> pPeer;
    if (pPin && pPin->ConnectedTo(pPeer.Out()) != S_OK) {
        pPeer.Clear();
    }
    return pPeer;
}

bool PinHasDirection(IPin* pPin, PIN_DIRECTION direction)
{
    PIN_DIRECTION actual;
    return pPin && SUCCEEDED(pPin->QueryDirection(&actual)) && actual == direction;
}

bool PinHasCategory(IPin* pPin, REFGUID category)
{
    CComRef<IKsPropertySet> pProps;
    if (!pPin || FAILED(pPin->QueryInterface(IID_IKsPropertySet, pProps.OutVoid())) || !pProps) {
        return false;
    }
    GUID actual = GUID_NULL;
    DWORD cbReturned = 0;
    HRESULT hr = pProps->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, &actual,
                             sizeof(actual), &cbReturned);
    return SUCCEEDED(hr) && cbReturned == sizeof(actual) && actual == category;
}

bool PinOffersMajorType(IPin* pPin, REFGUID type)
{
    CComRef<IEnumMediaTypes> pEnum;
    if (!pPin || FAILED(pPin->EnumMediaTypes(pEnum.Out())) || !pEnum) {
        return false;
    }
    bool bFound = false;
    while (!bFound) {
        AM_MEDIA_TYPE* pmt = nullptr;
        ULONG cFetched = 0;
        if (pEnum->Next(1, &pmt, &cFetched) != S_OK) {
            break;
        }
        bFound = pmt && pmt->majortype == type;
        // Freed for a match too: the loop condition ends the search only after this line.
        DeleteMediaType(pmt);
    }
    return bFound;
}

} // namespace sim
