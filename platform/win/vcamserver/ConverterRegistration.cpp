#include "ConverterRegistration.h"

#include "ComClassRegistration.h"

namespace {

// MERIT_NORMAL, the merit of the platform's own decompressors ("Merit";
// the MJPEG Decompressor is registered at it). Wine 8.0's
// IGraphBuilder::Connect tries a registered filter at MERIT_UNLIKELY and
// above, and not at MERIT_DO_NOT_USE + 1 (measured, 32-bit and 64-bit).
const DWORD kConverterMerit = MERIT_NORMAL;

// Room for the pin types of any converter in the table.
const int kMaxPinTypes = 4;

// The pin's types, each under MEDIATYPE_Video; false when there are more
// than the room for them.
bool DescribePin(const GUID* const* apSubtypes, int nSubtypes, REGPINTYPES (&aTypes)[kMaxPinTypes],
                 REGFILTERPINS2* pPin)
{
    if (nSubtypes > kMaxPinTypes) {
        return false;
    }
    for (int i = 0; i < nSubtypes; ++i) {
        aTypes[i] = {&MEDIATYPE_Video, apSubtypes[i]};
    }
    pPin->cInstances = 1;
    pPin->nMediaTypes = static_cast<UINT>(nSubtypes);
    pPin->lpMediaType = aTypes;
    return true;
}

} // namespace

HRESULT RegisterConverter(const ConverterClass& converter, const wchar_t* pszServerPath)
{
    REGPINTYPES aInputTypes[kMaxPinTypes];
    REGPINTYPES aOutputTypes[kMaxPinTypes];
    REGFILTERPINS2 aPins[2] = {};
    if (!DescribePin(converter.apInputSubtypes, converter.nInputSubtypes, aInputTypes,
                     &aPins[0]) ||
        !DescribePin(converter.apOutputSubtypes, converter.nOutputSubtypes, aOutputTypes,
                     &aPins[1])) {
        return E_INVALIDARG;
    }
    aPins[1].dwFlags = REG_PINFLAG_B_OUTPUT;
    REGFILTER2 filter = {};
    filter.dwVersion = 2;
    filter.dwMerit = kConverterMerit;
    filter.cPins2 = 2;
    filter.rgPins2 = aPins;
    return RegisterFilterClass(*converter.pClsid, converter.pszName, pszServerPath,
                               CLSID_LegacyAmFilterCategory, nullptr, filter);
}

HRESULT UnregisterConverter(const ConverterClass& converter)
{
    return UnregisterFilterClass(*converter.pClsid, CLSID_LegacyAmFilterCategory, nullptr);
}
