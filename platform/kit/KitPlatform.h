// The backend names the kit is written against: the real Windows, COM and
// DirectShow headers, or the simulated platform's. Kit headers include this
// rather than platform.h, which includes the kit itself.
#pragma once

#ifdef _WIN32
#include "win/winplatform.h"
#else
#include "simdshow.h"
#endif
