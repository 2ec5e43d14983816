// The YUV to RGB converter as a COM class: a transform filter that turns
// the uncompressed formats of USB video class cameras (YUY2, NV12) into
// bottom-up RGB24 or RGB32 of the same size, for renderers that take only
// RGB. A host registers it with its filter mapper (the simulated
// platform's, or a Windows COM server's IFilterMapper2) so that a graph
// builder's intelligent connect puts it between such a camera and such a
// renderer.
#pragma once

#include "platform.h"

// The class of the filter (IPersist::GetClassID) and of its registration.
extern const CLSID CLSID_YuvToRgbConverter;
// Its name in a graph and in the filter mapper: "YUV to RGB Converter".
extern const wchar_t kYuvToRgbConverterName[];

// What the filter mapper is told of its pins, all under MEDIATYPE_Video:
// the input pin takes these subtypes, the output pin offers those.
const int kYuvToRgbInputSubtypes = 2;
extern const GUID* const g_apYuvToRgbInputSubtypes[kYuvToRgbInputSubtypes];   // YUY2, NV12
const int kYuvToRgbOutputSubtypes = 2;
extern const GUID* const g_apYuvToRgbOutputSubtypes[kYuvToRgbOutputSubtypes]; // RGB24, RGB32

// Creates a converter and asks it for `riid`; it is not aggregatable
// (CLASS_E_NOAGGREGATION for any `pOuter`).
HRESULT CreateYuvToRgbConverter(IUnknown* pOuter, REFIID riid, void** ppv);
