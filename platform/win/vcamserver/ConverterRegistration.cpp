#include "ConverterRegistration.h"

#include "ComClassRegistration.h"
#include "YuvToRgbConverterClass.h"

const wchar_t kConverterKey[] = L"converter";

namespace {

// MERIT_NORMAL, the merit of the platform's own decompressors ("Merit";
// the MJPEG Decompressor is registered at it). Wine 8.0's
// IGraphBuilder::Connect tries a registered filter at MERIT_UNLIKELY and
// above, and not at MERIT_DO_NOT_USE + 1 (measured, 32-bit and 64-bit).
const DWORD kConverterMerit = MERIT_NORMAL;

} // namespace

HRESULT RegisterConverter(const wchar_t* pszServerPath)
{
    REGPINTYPES aInputTypes[kYuvToRgbInputSubtypes];
    for (int i = 0; i < kYuvToRgbInputSubtypes; ++i) {
        aInputTypes[i] = {&MEDIATYPE_Video, g_apYuvToRgbInputSubtypes[i]};
    }
    REGPINTYPES aOutputTypes[kYuvToRgbOutputSubtypes];
    for (int i = 0; i < kYuvToRgbOutputSubtypes; ++i) {
        aOutputTypes[i] = {&MEDIATYPE_Video, g_apYuvToRgbOutputSubtypes[i]};
    }
    REGFILTERPINS2 aPins[2] = {};
    aPins[0].cInstances = 1;
    aPins[0].nMediaTypes = kYuvToRgbInputSubtypes;
    aPins[0].lpMediaType = aInputTypes;
    aPins[1].dwFlags = REG_PINFLAG_B_OUTPUT;
    aPins[1].cInstances = 1;
    aPins[1].nMediaTypes = kYuvToRgbOutputSubtypes;
    aPins[1].lpMediaType = aOutputTypes;
    REGFILTER2 filter = {};
    filter.dwVersion = 2;
    filter.dwMerit = kConverterMerit;
    filter.cPins2 = 2;
    filter.rgPins2 = aPins;
    return RegisterFilterClass(CLSID_YuvToRgbConverter, kYuvToRgbConverterName, pszServerPath,
                               CLSID_LegacyAmFilterCategory, nullptr, filter);
}

HRESULT UnregisterConverter()
{
    return UnregisterFilterClass(CLSID_YuvToRgbConverter, CLSID_LegacyAmFilterCategory, nullptr);
}
