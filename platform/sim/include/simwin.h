// Win32 subset of the simulated platform: base types with their Windows
// widths, HRESULT codes, GUIDs, critical sections, events and threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <pthread.h>

#define SIMAPI extern "C" __attribute__((visibility("default")))

// x86-64 Linux has a single calling convention; the Windows names stay so
// that shared code reads the same on both backends.
#define WINAPI
#define APIENTRY
#define CALLBACK
#define STDMETHODCALLTYPE
#define STDAPICALLTYPE
#define STDAPI extern "C" HRESULT STDAPICALLTYPE

typedef int32_t LONG;
typedef uint32_t ULONG;
typedef uint32_t DWORD;
typedef int32_t BOOL;
typedef int32_t INT;
typedef uint32_t UINT;
typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef int16_t SHORT;
typedef char CHAR;
typedef int64_t LONGLONG;
typedef uint64_t ULONGLONG;
typedef uint64_t DWORDLONG;
typedef intptr_t LONG_PTR;
typedef uintptr_t ULONG_PTR;
typedef uintptr_t DWORD_PTR;
typedef uintptr_t UINT_PTR;
typedef int32_t HRESULT;
typedef wchar_t WCHAR;
typedef WCHAR* LPWSTR;
typedef const WCHAR* LPCWSTR;
typedef WCHAR OLECHAR;
typedef OLECHAR* LPOLESTR;
typedef const OLECHAR* LPCOLESTR;
typedef const char* LPCSTR;
typedef char TCHAR;
typedef const char* LPCTSTR;
typedef void* LPVOID;
typedef void* PVOID;
typedef BYTE BOOLEAN;
typedef const void* LPCVOID;
typedef BYTE* LPBYTE;
typedef LONG* LPLONG;
typedef DWORD* LPDWORD;
typedef void* HANDLE;
typedef void* HINSTANCE;
typedef void* HMODULE;
typedef DWORD LCID;
typedef LONG DISPID;
typedef struct SECURITY_ATTRIBUTES* LPSECURITY_ATTRIBUTES;

#define TRUE 1
#define FALSE 0

#define DLL_PROCESS_DETACH 0
#define DLL_PROCESS_ATTACH 1
#define DLL_THREAD_ATTACH 2
#define DLL_THREAD_DETACH 3

#define INFINITE 0xFFFFFFFFu
#define WAIT_OBJECT_0 0u
#define WAIT_TIMEOUT 258u
#define WAIT_FAILED 0xFFFFFFFFu
#define MAXIMUM_WAIT_OBJECTS 64

#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#define FAILED(hr) (((HRESULT)(hr)) < 0)
#define MAKE_HRESULT(sev, fac, code) \
    ((HRESULT)(((uint32_t)(sev) << 31) | ((uint32_t)(fac) << 16) | ((uint32_t)(code))))
#define HRESULT_FROM_WIN32(x) \
    ((HRESULT)(x) <= 0 ? (HRESULT)(x) : (HRESULT)(((x) & 0x0000FFFF) | 0x80070000))

#define S_OK ((HRESULT)0)
#define S_FALSE ((HRESULT)1)
#define NOERROR S_OK
#define E_NOTIMPL ((HRESULT)0x80004001)
#define E_NOINTERFACE ((HRESULT)0x80004002)
#define E_POINTER ((HRESULT)0x80004003)
#define E_ABORT ((HRESULT)0x80004004)
#define E_FAIL ((HRESULT)0x80004005)
#define E_UNEXPECTED ((HRESULT)0x8000FFFF)
#define E_ACCESSDENIED ((HRESULT)0x80070005)
#define E_HANDLE ((HRESULT)0x80070006)
#define E_OUTOFMEMORY ((HRESULT)0x8007000E)
#define E_INVALIDARG ((HRESULT)0x80070057)
#define CLASS_E_NOAGGREGATION ((HRESULT)0x80040110)
#define CLASS_E_CLASSNOTAVAILABLE ((HRESULT)0x80040111)
#define REGDB_E_CLASSNOTREG ((HRESULT)0x80040154)
#define CO_E_NOTINITIALIZED ((HRESULT)0x800401F0)
#define RPC_E_CHANGED_MODE ((HRESULT)0x80010106)
#define DISP_E_TYPEMISMATCH ((HRESULT)0x80020005)
#define DISP_E_BADVARTYPE ((HRESULT)0x80020008)

#define ZeroMemory(p, n) memset((p), 0, (n))
#define CopyMemory(d, s, n) memcpy((d), (s), (n))

struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};
typedef GUID IID;
typedef GUID CLSID;
typedef const GUID& REFGUID;
typedef const IID& REFIID;
typedef const CLSID& REFCLSID;

inline bool IsEqualGUID(REFGUID a, REFGUID b) { return memcmp(&a, &b, sizeof(GUID)) == 0; }
inline bool operator==(REFGUID a, REFGUID b) { return IsEqualGUID(a, b); }
inline bool operator!=(REFGUID a, REFGUID b) { return !IsEqualGUID(a, b); }
#define IsEqualIID(a, b) IsEqualGUID(a, b)
#define IsEqualCLSID(a, b) IsEqualGUID(a, b)

SIMAPI const GUID GUID_NULL;

struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};

// A re-entrant lock, as the platform's critical section is.
struct CRITICAL_SECTION {
    pthread_mutex_t mutex;
};
typedef CRITICAL_SECTION* LPCRITICAL_SECTION;

SIMAPI void InitializeCriticalSection(LPCRITICAL_SECTION cs);
SIMAPI void DeleteCriticalSection(LPCRITICAL_SECTION cs);
SIMAPI void EnterCriticalSection(LPCRITICAL_SECTION cs);
SIMAPI void LeaveCriticalSection(LPCRITICAL_SECTION cs);
SIMAPI BOOL TryEnterCriticalSection(LPCRITICAL_SECTION cs);

typedef DWORD(WINAPI* LPTHREAD_START_ROUTINE)(LPVOID);
typedef void(CALLBACK* WAITORTIMERCALLBACK)(PVOID context, BOOLEAN timedOut);

#define INVALID_HANDLE_VALUE ((HANDLE)(intptr_t)-1)
#define WT_EXECUTEDEFAULT 0x0
#define WT_EXECUTEINWAITTHREAD 0x4
#define WT_EXECUTEONLYONCE 0x8

// Events, semaphores and threads are waitable handles; a thread handle is signalled
// when the thread has returned.
SIMAPI HANDLE CreateEventW(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState,
                           LPCWSTR name);
#define CreateEvent CreateEventW
SIMAPI BOOL SetEvent(HANDLE event);
SIMAPI BOOL ResetEvent(HANDLE event);
SIMAPI HANDLE CreateSemaphoreW(LPSECURITY_ATTRIBUTES attributes, LONG initialCount,
                               LONG maximumCount, LPCWSTR name);
#define CreateSemaphore CreateSemaphoreW
SIMAPI BOOL ReleaseSemaphore(HANDLE semaphore, LONG releaseCount, LPLONG previousCount);
SIMAPI HANDLE CreateThread(LPSECURITY_ATTRIBUTES attributes, size_t stackSize,
                           LPTHREAD_START_ROUTINE start, LPVOID parameter, DWORD flags,
                           LPDWORD threadId);
SIMAPI DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
SIMAPI DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll,
                                    DWORD milliseconds);
SIMAPI BOOL CloseHandle(HANDLE handle);
SIMAPI DWORD GetCurrentThreadId(void);
SIMAPI void Sleep(DWORD milliseconds);
SIMAPI DWORD timeGetTime(void);

// The performance counter: the system's monotonic clock, counting at a
// frequency fixed at boot ("QueryPerformanceCounter function"; 10 MHz on
// current Windows, as here).
typedef union _LARGE_INTEGER {
    struct {
        DWORD LowPart;
        LONG HighPart;
    } u;
    LONGLONG QuadPart;
} LARGE_INTEGER;
SIMAPI BOOL QueryPerformanceCounter(LARGE_INTEGER* count);
SIMAPI BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);

// Thread local storage: an index taken for the process, a value per thread.
#define TLS_OUT_OF_INDEXES 0xFFFFFFFFu
SIMAPI DWORD TlsAlloc(void);
SIMAPI BOOL TlsFree(DWORD index);
SIMAPI LPVOID TlsGetValue(DWORD index);
SIMAPI BOOL TlsSetValue(DWORD index, LPVOID value);

SIMAPI LONG InterlockedIncrement(LONG volatile* value);
SIMAPI LONG InterlockedDecrement(LONG volatile* value);
SIMAPI LONG InterlockedExchange(LONG volatile* target, LONG value);
// The platform offers this one as an intrinsic, so it lives in the header.
inline LONGLONG InterlockedExchange64(LONGLONG volatile* target, LONGLONG value)
{
    return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}

// Waits of the platform's thread pool: the callback runs on a thread of the
// platform's own when the object is signalled (or the time runs out), once
// with WT_EXECUTEONLYONCE. Each wait has a thread of its own that runs its
// callbacks itself, as WT_EXECUTEINWAITTHREAD asks: one callback at a time,
// and the object is waited for again only once the callback has returned. UnregisterWaitEx with INVALID_HANDLE_VALUE returns
// only when no callback of the wait runs any more.
SIMAPI BOOL RegisterWaitForSingleObject(HANDLE* newWaitObject, HANDLE object,
                                        WAITORTIMERCALLBACK callback, PVOID context,
                                        ULONG milliseconds, ULONG flags);
SIMAPI BOOL UnregisterWaitEx(HANDLE waitHandle, HANDLE completionEvent);
