/*
 * Defines the MJPG decoder's class identity, name and pin subtypes, and the creation function its
 * table entry points to.
 */
#include "MjpegDecoderClass.h"

#include "MjpegDecoder.h"

// {8E2F4A67-1C3B-4D95-A7E8-6B0D2C9F5E13}
const CLSID CLSID_MjpegDecoder = {
    0x8e2f4a67, 0x1c3b, 0x4d95, {0xa7, 0xe8, 0x6b, 0x0d, 0x2c, 0x9f, 0x5e, 0x13}};

const wchar_t kMjpegDecoderName[] = L"MJPG to RGB Decoder";

const GUID* const g_apMjpegDecoderInputSubtypes[kMjpegDecoderInputSubtypes] = {
    &MEDIASUBTYPE_MJPG};
const GUID* const g_apMjpegDecoderOutputSubtypes[kMjpegDecoderOutputSubtypes] = {
    &MEDIASUBTYPE_RGB24};

HRESULT CreateMjpegDecoder(IUnknown* pOuter, REFIID riid, void** ppv)
{
    if (!ppv) {
        return E_POINTER;
    }
    *ppv = nullptr;
    // Aggregation is refused after the out-pointer is cleared, so the caller finds null there on
    // this failure too.
    if (pOuter) {
        return CLASS_E_NOAGGREGATION;
    }
    return CreateKitObject<CMjpegDecoder>(riid, ppv, nullptr);
}
