// The renderer base kit: DirectShow base classes in the manner of the SDK's,
// written against whichever backend KitPlatform.h selects.
#pragma once

#include "KitPlatform.h"

#include "CAMEvent.h"
#include "CAutoLock.h"
#include "CBaseFilter.h"
#include "CBaseInputPin.h"
#include "CBaseObject.h"
#include "CBaseOutputPin.h"
#include "CBasePin.h"
#include "CBaseRenderer.h"
#include "CCritSec.h"
#include "CEnumMediaTypes.h"
#include "CEnumPins.h"
#include "CMediaType.h"
#include "CRendererInputPin.h"
#include "CreateKitObject.h"
#include "CTransformFilter.h"
#include "CTransformInputPin.h"
#include "CTransformOutputPin.h"
#include "CUnknown.h"
#include "INonDelegatingUnknown.h"
