// VARIANT initialisation and clearing for the types the platform hands out.
#include "simcom.h"

// Prepares raw variants and releases what filled ones own. VariantInit frees nothing, so it suits
// only memory that holds no live value; VariantClear leaves a variant of an unsupported type
// untouched.
SIMAPI void VariantInit(VARIANT* variant)
{
    if (!variant) {
        return;
    }
    variant->vt = VT_EMPTY;
    variant->wReserved1 = 0;
    variant->wReserved2 = 0;
    variant->wReserved3 = 0;
}

SIMAPI HRESULT VariantClear(VARIANT* variant)
{
    if (!variant) {
        return E_INVALIDARG;
    }
    switch (variant->vt) {
    case VT_EMPTY:
    case VT_NULL:
    case VT_I4:
    case VT_UI4:
        break;
    case VT_BSTR:
        SysFreeString(variant->bstrVal);
        break;
    case VT_UNKNOWN:
        if (variant->punkVal) {
            variant->punkVal->Release();
        }
        break;
    default:
        return DISP_E_BADVARTYPE;
    }
    // The old value stays in the union, but the empty type makes a second clear harmless.
    variant->vt = VT_EMPTY;
    return S_OK;
}
