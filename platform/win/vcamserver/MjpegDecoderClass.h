// The MJPG decoder as a COM class: a transform filter that turns a
// webcam's MJPG into bottom-up RGB24 of the same size, registered for the
// platform's intelligent connect (Wine 8.0 has no decoder of its own for
// it, measured).
#pragma once

#include "platform.h"

// The class of the filter (IPersist::GetClassID) and of its registration.
extern const CLSID CLSID_MjpegDecoder;
// Its name in a graph and in the filter mapper: "MJPG to RGB Decoder".
extern const wchar_t kMjpegDecoderName[];

// What the filter mapper is told of its pins, all under MEDIATYPE_Video:
// the input pin takes MJPG, the output pin offers RGB24.
const int kMjpegDecoderInputSubtypes = 1;
extern const GUID* const g_apMjpegDecoderInputSubtypes[kMjpegDecoderInputSubtypes];
const int kMjpegDecoderOutputSubtypes = 1;
extern const GUID* const g_apMjpegDecoderOutputSubtypes[kMjpegDecoderOutputSubtypes];

// Creates a decoder and asks it for `riid`; it is not aggregatable
// (CLASS_E_NOAGGREGATION for any `pOuter`).
HRESULT CreateMjpegDecoder(IUnknown* pOuter, REFIID riid, void** ppv);
