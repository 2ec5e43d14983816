// The Windows backend of the platform seam: the real Windows, COM and
// DirectShow headers, plus the few declarations the mingw-w64 headers leave
// out (their GUIDs are in the toolchain's strmiids library).
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif

#include <windows.h>
#include <mmsystem.h>
#include <objbase.h>
#include <oleauto.h>
#include <dshow.h>
#include <dvdmedia.h>

// Declared by the SDK's uuids.h but not by mingw-w64's.
extern "C" {
extern const GUID PIN_CATEGORY_CAPTURE;
extern const GUID PIN_CATEGORY_PREVIEW;
extern const GUID AMPROPSETID_Pin;
}
