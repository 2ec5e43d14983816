// The one header that the library's own code includes: the Windows, COM and
// DirectShow names it calls, from the real headers on Windows or from the
// simulated platform elsewhere, and the renderer base kit on top of them.
#pragma once

#ifdef _WIN32
#include "win/winplatform.h"
#else
#include "simdshow.h"
#endif

#include "kit/kit.h"
