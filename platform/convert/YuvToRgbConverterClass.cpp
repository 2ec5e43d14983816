#include "YuvToRgbConverterClass.h"

#include "YuvToRgbConverter.h"

// {C5A7E0B2-8E41-4B7C-9D1F-3A62B8E4F519}
const CLSID CLSID_YuvToRgbConverter = {
    0xc5a7e0b2, 0x8e41, 0x4b7c, {0x9d, 0x1f, 0x3a, 0x62, 0xb8, 0xe4, 0xf5, 0x19}};

const wchar_t kYuvToRgbConverterName[] = L"YUV to RGB Converter";

const GUID* const g_apYuvToRgbInputSubtypes[kYuvToRgbInputSubtypes] = {&MEDIASUBTYPE_YUY2,
                                                                       &MEDIASUBTYPE_NV12};
const GUID* const g_apYuvToRgbOutputSubtypes[kYuvToRgbOutputSubtypes] = {&MEDIASUBTYPE_RGB24,
                                                                         &MEDIASUBTYPE_RGB32};

HRESULT CreateYuvToRgbConverter(IUnknown* pOuter, REFIID riid, void** ppv)
{
    if (!ppv) {
        return E_POINTER;
    }
    *ppv = nullptr;
    if (pOuter) {
        return CLASS_E_NOAGGREGATION;
    }
    return CreateKitObject<CYuvToRgbConverter>(riid, ppv, nullptr);
}
