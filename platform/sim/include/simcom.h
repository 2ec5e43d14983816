// COM subset of the simulated platform: IUnknown, apartments, activation,
// task memory, BSTR, VARIANT, monikers and property bags.
#pragma once

#include "simwin.h"

// The parameter list follows the macro: STDMETHOD(Skip)(ULONG count) PURE becomes virtual HRESULT
// STDMETHODCALLTYPE Skip(ULONG count) = 0.
#define STDMETHOD(method) virtual HRESULT STDMETHODCALLTYPE method
#define STDMETHOD_(type, method) virtual type STDMETHODCALLTYPE method
#define PURE = 0
// The forms for implementations leave out virtual, so they also fit definitions outside the class,
// where that keyword is not allowed.
#define STDMETHODIMP HRESULT STDMETHODCALLTYPE
#define STDMETHODIMP_(type) type STDMETHODCALLTYPE

SIMAPI const IID IID_IUnknown;
SIMAPI const IID IID_IClassFactory;
SIMAPI const IID IID_IPersist;
SIMAPI const IID IID_IDispatch;
SIMAPI const IID IID_IMoniker;
SIMAPI const IID IID_IEnumMoniker;
SIMAPI const IID IID_IPropertyBag;

// There is no virtual destructor, so an object must not be deleted through an interface pointer;
// Release lets the implementation delete itself as its own type.
struct IUnknown {
    STDMETHOD(QueryInterface)(REFIID riid, void** ppv) PURE;
    STDMETHOD_(ULONG, AddRef)() PURE;
    STDMETHOD_(ULONG, Release)() PURE;
};
typedef IUnknown* LPUNKNOWN;

struct IClassFactory : public IUnknown {
    STDMETHOD(CreateInstance)(IUnknown* outer, REFIID riid, void** ppv) PURE;
    STDMETHOD(LockServer)(BOOL lock) PURE;
};

struct IPersist : public IUnknown {
    STDMETHOD(GetClassID)(CLSID* clsid) PURE;
};

#define CLSCTX_INPROC_SERVER 0x1
#define CLSCTX_INPROC_HANDLER 0x2
// Both bits together, 0x1 | 0x2 = 0x3.
#define CLSCTX_INPROC (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER)

// Apartments are counted per thread: every CoInitialize that succeeds
// (S_OK or S_FALSE) must be matched by one CoUninitialize on that thread.
#define COINIT_MULTITHREADED 0x0
// The multithreaded value is 0, so it cannot be found with a bit test; it is the absence of this
// bit.
#define COINIT_APARTMENTTHREADED 0x2
SIMAPI HRESULT CoInitialize(LPVOID reserved);
// A thread that joined one kind of apartment gets RPC_E_CHANGED_MODE when
// it asks for the other.
SIMAPI HRESULT CoInitializeEx(LPVOID reserved, DWORD coInit);
// A call refused with RPC_E_CHANGED_MODE joined nothing, so it must not be matched here.
SIMAPI void CoUninitialize(void);
SIMAPI HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid,
                                LPVOID* ppv);

// Blocks from here go back through CoTaskMemFree, not free or delete, which lets one module free
// what another allocated.
SIMAPI LPVOID CoTaskMemAlloc(size_t size);
SIMAPI void CoTaskMemFree(LPVOID block);

// To the compiler this is a plain OLECHAR pointer, so it will not object to an ordinary string
// given to SysFreeString; only strings from the SysAlloc functions belong there.
typedef OLECHAR* BSTR;
SIMAPI BSTR SysAllocString(const OLECHAR* text);
SIMAPI BSTR SysAllocStringLen(const OLECHAR* text, UINT length);
SIMAPI void SysFreeString(BSTR text);
SIMAPI UINT SysStringLen(BSTR text);

typedef uint16_t VARTYPE;
enum VARENUM { VT_EMPTY = 0, VT_NULL = 1, VT_I4 = 3, VT_BSTR = 8, VT_UNKNOWN = 13, VT_UI4 = 19 };

struct VARIANT {
    VARTYPE vt;
    WORD wReserved1;
    WORD wReserved2;
    WORD wReserved3;
    // vt says which member is meaningful: VT_I4 goes with lVal, VT_UI4 with ulVal, VT_BSTR with
    // bstrVal and VT_UNKNOWN with punkVal. The four 16-bit fields before it fill 8 bytes, which
    // keeps llVal aligned.
    union {
        LONG lVal;
        ULONG ulVal;
        BSTR bstrVal;
        IUnknown* punkVal;
        LONGLONG llVal;
    };
};
SIMAPI void VariantInit(VARIANT* variant);
// Releases what vt says the variant holds, so the variant must have been initialised first; a
// random vt could make it free a garbage pointer.
SIMAPI HRESULT VariantClear(VARIANT* variant);

// These are declared but not defined, which is enough because the methods below only take pointers
// to them.
struct ITypeInfo;
struct DISPPARAMS;
struct EXCEPINFO;

struct IDispatch : public IUnknown {
    STDMETHOD(GetTypeInfoCount)(UINT* count) PURE;
    STDMETHOD(GetTypeInfo)(UINT index, LCID locale, ITypeInfo** info) PURE;
    STDMETHOD(GetIDsOfNames)(REFIID riid, LPOLESTR* names, UINT count, LCID locale,
                             DISPID* ids) PURE;
    STDMETHOD(Invoke)(DISPID id, REFIID riid, LCID locale, WORD flags, DISPPARAMS* params,
                      VARIANT* result, EXCEPINFO* exception, UINT* argError) PURE;
};

struct IBindCtx;
struct IErrorLog;

struct IPropertyBag : public IUnknown {
    STDMETHOD(Read)(LPCOLESTR name, VARIANT* value, IErrorLog* errorLog) PURE;
    STDMETHOD(Write)(LPCOLESTR name, VARIANT* value) PURE;
};

// Only the binding and naming part of the platform's moniker.
struct IMoniker : public IUnknown {
    STDMETHOD(BindToObject)(IBindCtx* context, IMoniker* left, REFIID riid, void** ppv) PURE;
    STDMETHOD(BindToStorage)(IBindCtx* context, IMoniker* left, REFIID riid, void** ppv) PURE;
    STDMETHOD(GetDisplayName)(IBindCtx* context, IMoniker* left, LPOLESTR* name) PURE;
};

struct IEnumMoniker : public IUnknown {
    // Each moniker handed out carries a reference that the caller releases.
    STDMETHOD(Next)(ULONG count, IMoniker** monikers, ULONG* fetched) PURE;
    STDMETHOD(Skip)(ULONG count) PURE;
    STDMETHOD(Reset)() PURE;
    STDMETHOD(Clone)(IEnumMoniker** clone) PURE;
};
