// DirectShow subset of the simulated platform: media types, the filter,
// pin, allocator, sample, clock and graph interfaces, device enumeration,
// capture graph building and stream configuration.
#pragma once

#include "simcom.h"

// Counted in 100-nanosecond units, so one second is 10,000,000 and a frame at 30 frames per second
// lasts about 333,333. The type is signed, so differences between two times may be negative.
typedef LONGLONG REFERENCE_TIME;
// Event and semaphore handles travel through the interfaces as pointer-sized integers, so callers
// have to cast their handles when passing them in.
typedef DWORD_PTR HEVENT;
typedef DWORD_PTR HSEMAPHORE;
typedef LONG OAFilterState;
typedef LONG_PTR OAEVENT;

// --- identifiers ---------------------------------------------------------

SIMAPI const CLSID CLSID_SystemDeviceEnum;
// Names a device category rather than a class to instantiate: it is the value for the category
// argument of ICreateDevEnum::CreateClassEnumerator.
SIMAPI const CLSID CLSID_VideoInputDeviceCategory;
SIMAPI const CLSID CLSID_FilterGraph;
SIMAPI const CLSID CLSID_CaptureGraphBuilder2;
SIMAPI const CLSID CLSID_SystemClock;
SIMAPI const CLSID CLSID_MemoryAllocator;
SIMAPI const CLSID CLSID_SmartTee;
SIMAPI const CLSID CLSID_MjpegDec;

SIMAPI const IID IID_ICreateDevEnum;
SIMAPI const IID IID_IMediaFilter;
SIMAPI const IID IID_IBaseFilter;
SIMAPI const IID IID_IPin;
SIMAPI const IID IID_IEnumPins;
SIMAPI const IID IID_IEnumMediaTypes;
SIMAPI const IID IID_IEnumFilters;
SIMAPI const IID IID_IMemInputPin;
SIMAPI const IID IID_IMemAllocator;
SIMAPI const IID IID_IMediaSample;
SIMAPI const IID IID_IReferenceClock;
SIMAPI const IID IID_IFilterGraph;
SIMAPI const IID IID_IGraphBuilder;
SIMAPI const IID IID_IMediaControl;
SIMAPI const IID IID_IMediaEventSink;
SIMAPI const IID IID_IMediaEvent;
SIMAPI const IID IID_ICaptureGraphBuilder2;
SIMAPI const IID IID_IAMStreamConfig;
SIMAPI const IID IID_IKsPropertySet;
SIMAPI const IID IID_IAMFilterMiscFlags;
SIMAPI const IID IID_IAMVideoProcAmp;
SIMAPI const IID IID_IAMCameraControl;

SIMAPI const GUID MEDIATYPE_Video;
SIMAPI const GUID MEDIATYPE_Interleaved;
SIMAPI const GUID MEDIATYPE_Audio;
SIMAPI const GUID MEDIASUBTYPE_RGB24;
SIMAPI const GUID MEDIASUBTYPE_RGB32;
SIMAPI const GUID MEDIASUBTYPE_RGB565;
SIMAPI const GUID MEDIASUBTYPE_YUY2;
SIMAPI const GUID MEDIASUBTYPE_MJPG;
SIMAPI const GUID MEDIASUBTYPE_NV12;
// The format GUIDs go in AM_MEDIA_TYPE::formattype and tell a reader which structure pbFormat
// points to. Check them before casting that pointer.
SIMAPI const GUID FORMAT_None;
SIMAPI const GUID FORMAT_VideoInfo;
SIMAPI const GUID FORMAT_VideoInfo2;

// The pin categories are property values: a pin reports one through IKsPropertySet::Get with the
// set AMPROPSETID_Pin and the id AMPROPERTY_PIN_CATEGORY. The capture graph builder takes the same
// GUIDs as its category filter.
SIMAPI const GUID PIN_CATEGORY_CAPTURE;
SIMAPI const GUID PIN_CATEGORY_PREVIEW;
SIMAPI const GUID AMPROPSETID_Pin;

// Filter merits: the graph builder tries registered filters in this order
// and never one at or below MERIT_DO_NOT_USE.
enum {
    MERIT_PREFERRED = 0x800000,
    MERIT_NORMAL = 0x600000,
    MERIT_UNLIKELY = 0x400000,
    MERIT_DO_NOT_USE = 0x200000,
    // Both compressor merits lie below MERIT_DO_NOT_USE (0x100000 and 0x100050 against 0x200000),
    // so a filter registered with either has to be added to the graph explicitly.
    MERIT_SW_COMPRESSOR = 0x100000,
    MERIT_HW_COMPRESSOR = 0x100050
};

// --- result codes ---------------------------------------------------------

#define VFW_E_INVALIDMEDIATYPE ((HRESULT)0x80040200)
#define VFW_E_NEED_OWNER ((HRESULT)0x80040202)
#define VFW_E_ENUM_OUT_OF_SYNC ((HRESULT)0x80040203)
#define VFW_E_ALREADY_CONNECTED ((HRESULT)0x80040204)
#define VFW_E_FILTER_ACTIVE ((HRESULT)0x80040205)
#define VFW_E_NO_TYPES ((HRESULT)0x80040206)
#define VFW_E_NO_ACCEPTABLE_TYPES ((HRESULT)0x80040207)
#define VFW_E_INVALID_DIRECTION ((HRESULT)0x80040208)
#define VFW_E_NOT_CONNECTED ((HRESULT)0x80040209)
#define VFW_E_NO_ALLOCATOR ((HRESULT)0x8004020A)
#define VFW_E_RUNTIME_ERROR ((HRESULT)0x8004020B)
#define VFW_E_BUFFER_NOTSET ((HRESULT)0x8004020C)
#define VFW_E_BUFFER_OVERFLOW ((HRESULT)0x8004020D)
#define VFW_E_BADALIGN ((HRESULT)0x8004020E)
#define VFW_E_ALREADY_COMMITTED ((HRESULT)0x8004020F)
#define VFW_E_BUFFERS_OUTSTANDING ((HRESULT)0x80040210)
#define VFW_E_NOT_COMMITTED ((HRESULT)0x80040211)
#define VFW_E_SIZENOTSET ((HRESULT)0x80040212)
#define VFW_E_NO_CLOCK ((HRESULT)0x80040213)
#define VFW_E_NO_SINK ((HRESULT)0x80040214)
#define VFW_E_NO_INTERFACE ((HRESULT)0x80040215)
#define VFW_E_NOT_FOUND ((HRESULT)0x80040216)
#define VFW_E_CANNOT_CONNECT ((HRESULT)0x80040217)
#define VFW_E_CANNOT_RENDER ((HRESULT)0x80040218)
#define VFW_E_CHANGING_FORMAT ((HRESULT)0x80040219)
#define VFW_E_STATE_CHANGED ((HRESULT)0x80040223)
#define VFW_E_NOT_STOPPED ((HRESULT)0x80040224)
#define VFW_E_NOT_PAUSED ((HRESULT)0x80040225)
#define VFW_E_NOT_RUNNING ((HRESULT)0x80040226)
#define VFW_E_WRONG_STATE ((HRESULT)0x80040227)
#define VFW_E_START_TIME_AFTER_END ((HRESULT)0x80040228)
#define VFW_E_INVALID_RECT ((HRESULT)0x80040229)
#define VFW_E_TYPE_NOT_ACCEPTED ((HRESULT)0x8004022A)
#define VFW_E_SAMPLE_REJECTED ((HRESULT)0x8004022B)
#define VFW_E_SAMPLE_REJECTED_EOS ((HRESULT)0x8004022C)
#define VFW_E_DUPLICATE_NAME ((HRESULT)0x8004022D)
// The VFW_S_ codes have the top bit clear, so SUCCEEDED accepts them. A caller that cares about
// the difference from S_OK must compare with the exact code.
#define VFW_S_NO_MORE_ITEMS ((HRESULT)0x00040103)
// Differs from VFW_E_DUPLICATE_NAME only in the severity bit: 0x0004022D means the filter was
// added under a changed name, 0x8004022D means the call failed.
#define VFW_S_DUPLICATE_NAME ((HRESULT)0x0004022D)
#define VFW_E_TIMEOUT ((HRESULT)0x8004022E)
#define VFW_S_STATE_INTERMEDIATE ((HRESULT)0x00040237)
#define VFW_S_PARTIAL_RENDER ((HRESULT)0x00040242)
#define VFW_E_SAMPLE_TIME_NOT_SET ((HRESULT)0x80040249)
#define VFW_E_MEDIA_TIME_NOT_SET ((HRESULT)0x80040251)
#define VFW_E_NOT_IN_GRAPH ((HRESULT)0x8004025F)
// A successful GetState result: the filter is paused but delivers no data in that state, as live
// sources such as cameras do. Treating it as an error would make a paused capture graph look
// broken.
#define VFW_S_CANT_CUE ((HRESULT)0x00040268)
#define VFW_S_NO_STOP_TIME ((HRESULT)0x00040270)
#define VFW_S_NOPREVIEWPIN ((HRESULT)0x0004027E)
// The two property codes start with 0x8007 instead of 0x8004, so a range check written for the
// VFW_E_ codes above does not catch them.
#define E_PROP_ID_UNSUPPORTED ((HRESULT)0x80070490)
#define E_PROP_SET_UNSUPPORTED ((HRESULT)0x80070492)

// --- event codes ----------------------------------------------------------

#define EC_COMPLETE 0x01
#define EC_USERABORT 0x02
#define EC_ERRORABORT 0x03
#define EC_TIME 0x04
#define EC_REPAINT 0x05
#define EC_STREAM_ERROR_STOPPED 0x06
#define EC_STREAM_ERROR_STILLPLAYING 0x07
#define EC_ERROR_STILLPLAYING 0x08
#define EC_PALETTE_CHANGED 0x09
#define EC_VIDEO_SIZE_CHANGED 0x0A
#define EC_QUALITY_CHANGE 0x0B
#define EC_SHUTTING_DOWN 0x0C
#define EC_CLOCK_CHANGED 0x0D
#define EC_PAUSED 0x0E
// The values are not contiguous (0x0E is followed by 0x1F), so they cannot serve as indexes into a
// dense table.
#define EC_DEVICE_LOST 0x1F

// --- media types ----------------------------------------------------------

struct AM_MEDIA_TYPE {
    GUID majortype;
    GUID subtype;
    BOOL bFixedSizeSamples;
    BOOL bTemporalCompression;
    // Meaningful when bFixedSizeSamples is set; compressed video such as MJPG varies in size from
    // sample to sample.
    ULONG lSampleSize;
    GUID formattype;
    // If this is not null, the media type holds a reference, which has to be released when the
    // type is freed.
    IUnknown* pUnk;
    ULONG cbFormat;
    // Points to a separate block of cbFormat bytes taken from the COM task allocator. Plain
    // assignment of the structure copies only the pointer, so two copies would then free the same
    // block. A real copy needs a new block, and a new reference on pUnk if that is set. Check
    // cbFormat against the size of the expected header before reading through this pointer.
    BYTE* pbFormat;
};

#define BI_RGB 0

struct BITMAPINFOHEADER {
    // The size of this header in bytes, 40 with the usual 32-bit LONG and DWORD: nine 4-byte
    // fields and two 2-byte ones.
    DWORD biSize;
    LONG biWidth;
    // For uncompressed RGB the sign gives the row order: positive means the bottom row comes
    // first, negative the top row. Size computations need the absolute value.
    LONG biHeight;
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    // May be zero for BI_RGB images, and the size then follows from the dimensions with each row
    // padded to a multiple of 4 bytes. At 24 bits, 641 pixels take 1923 bytes, padded to 1924,
    // while 640 pixels take 1920 and need no padding.
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
};

struct VIDEOINFOHEADER {
    RECT rcSource;
    RECT rcTarget;
    DWORD dwBitRate;
    DWORD dwBitErrorRate;
    // The frame duration, not the rate: divide 10,000,000 by it to get frames per second, so
    // 333,333 gives about 30. Test for zero before dividing.
    REFERENCE_TIME AvgTimePerFrame;
    BITMAPINFOHEADER bmiHeader;
};

// Matches VIDEOINFOHEADER up to AvgTimePerFrame, but six DWORD fields then push bmiHeader 24 bytes
// further back. Reading one header through the other's type therefore yields wrong dimensions, so
// choose the cast by formattype.
struct VIDEOINFOHEADER2 {
    RECT rcSource;
    RECT rcTarget;
    DWORD dwBitRate;
    DWORD dwBitErrorRate;
    REFERENCE_TIME AvgTimePerFrame;
    DWORD dwInterlaceFlags;
    DWORD dwCopyProtectFlags;
    DWORD dwPictAspectRatioX;
    DWORD dwPictAspectRatioY;
    DWORD dwControlFlags;
    DWORD dwReserved2;
    BITMAPINFOHEADER bmiHeader;
};

struct SIZE {
    LONG cx;
    LONG cy;
};

struct VIDEO_STREAM_CONFIG_CAPS {
    GUID guid;
    ULONG VideoStandard;
    SIZE InputSize;
    SIZE MinCroppingSize;
    SIZE MaxCroppingSize;
    int CropGranularityX;
    int CropGranularityY;
    int CropAlignX;
    int CropAlignY;
    SIZE MinOutputSize;
    SIZE MaxOutputSize;
    // The step between allowed widths: a minimum of 160, a maximum of 640 and a granularity of 160
    // permit 160, 320, 480 and 640. Guard against zero before using it as a loop step or divisor.
    int OutputGranularityX;
    int OutputGranularityY;
    int StretchTapsX;
    int StretchTapsY;
    int ShrinkTapsX;
    int ShrinkTapsY;
    // The shortest interval corresponds to the highest frame rate, so the minimum and maximum swap
    // roles when converted to frames per second.
    LONGLONG MinFrameInterval;
    LONGLONG MaxFrameInterval;
    LONG MinBitsPerSecond;
    LONG MaxBitsPerSecond;
};

// --- filters and pins -----------------------------------------------------

enum FILTER_STATE { State_Stopped = 0, State_Paused = 1, State_Running = 2 };
enum PIN_DIRECTION { PINDIR_INPUT = 0, PINDIR_OUTPUT = 1 };

#define MAX_PIN_NAME 128
#define MAX_FILTER_NAME 128

// The interfaces and info structures refer to each other through pointers, so these names must be
// known before the first structure that uses them.
struct IBaseFilter;
struct IFilterGraph;
struct IMediaSample;
struct IMemAllocator;
struct IEnumMediaTypes;
struct IEnumPins;

struct PIN_INFO {
    // QueryPinInfo hands this out with a reference added. The caller must release it even if it
    // wanted only the name or direction, or the filter leaks.
    IBaseFilter* pFilter;
    PIN_DIRECTION dir;
    WCHAR achName[MAX_PIN_NAME];
};

struct FILTER_INFO {
    WCHAR achName[MAX_FILTER_NAME];
    // Null while the filter is in no graph; otherwise QueryFilterInfo adds a reference that the
    // caller must release.
    IFilterGraph* pGraph;
};

struct ALLOCATOR_PROPERTIES {
    LONG cBuffers;
    LONG cbBuffer;
    LONG cbAlign;
    // Bytes reserved in front of each buffer, not counted in cbBuffer. The alignment in cbAlign
    // applies to the start of the prefix.
    LONG cbPrefix;
};

struct IReferenceClock : public IUnknown {
    STDMETHOD(GetTime)(REFERENCE_TIME* time) PURE;
    // A one-shot notification: the event is signalled when the clock reaches baseTime +
    // streamTime. The cookie identifies the request for Unadvise.
    STDMETHOD(AdviseTime)(REFERENCE_TIME baseTime, REFERENCE_TIME streamTime, HEVENT event,
                          DWORD_PTR* cookie) PURE;
    STDMETHOD(AdvisePeriodic)(REFERENCE_TIME startTime, REFERENCE_TIME periodTime,
                              HSEMAPHORE semaphore, DWORD_PTR* cookie) PURE;
    STDMETHOD(Unadvise)(DWORD_PTR cookie) PURE;
};

struct IMediaFilter : public IPersist {
    STDMETHOD(Stop)() PURE;
    STDMETHOD(Pause)() PURE;
    // The argument is the reference time at which stream time is zero. A sample stamped 2,000,000
    // in a filter run with start 50,000,000 is due when the clock reads 52,000,000.
    STDMETHOD(Run)(REFERENCE_TIME start) PURE;
    STDMETHOD(GetState)(DWORD milliseconds, FILTER_STATE* state) PURE;
    STDMETHOD(SetSyncSource)(IReferenceClock* clock) PURE;
    STDMETHOD(GetSyncSource)(IReferenceClock** clock) PURE;
};

struct IBaseFilter : public IMediaFilter {
    STDMETHOD(EnumPins)(IEnumPins** pins) PURE;
    // IPin is missing from the forward declarations above; the inline "struct" declares it here,
    // ahead of its definition.
    STDMETHOD(FindPin)(LPCWSTR id, struct IPin** pin) PURE;
    STDMETHOD(QueryFilterInfo)(FILTER_INFO* info) PURE;
    // A null graph tells the filter that it has left. The filter keeps the graph pointer without
    // adding a reference, because the graph already holds the filter and a reference back would
    // keep both alive forever.
    STDMETHOD(JoinFilterGraph)(IFilterGraph* graph, LPCWSTR name) PURE;
    STDMETHOD(QueryVendorInfo)(LPWSTR* vendorInfo) PURE;
};

struct IPin : public IUnknown {
    // Called on the output pin, which settles on a media type and then calls ReceiveConnection on
    // the input pin. With a null or partial type the pins have to negotiate the rest.
    STDMETHOD(Connect)(IPin* receivePin, const AM_MEDIA_TYPE* mt) PURE;
    STDMETHOD(ReceiveConnection)(IPin* connector, const AM_MEDIA_TYPE* mt) PURE;
    // Breaks only this pin's side of the connection, so both pins need the call.
    STDMETHOD(Disconnect)() PURE;
    STDMETHOD(ConnectedTo)(IPin** pin) PURE;
    STDMETHOD(ConnectionMediaType)(AM_MEDIA_TYPE* mt) PURE;
    STDMETHOD(QueryPinInfo)(PIN_INFO* info) PURE;
    STDMETHOD(QueryDirection)(PIN_DIRECTION* direction) PURE;
    STDMETHOD(QueryId)(LPWSTR* id) PURE;
    // Rejection is reported as S_FALSE, which passes SUCCEEDED. Compare the result with S_OK.
    STDMETHOD(QueryAccept)(const AM_MEDIA_TYPE* mt) PURE;
    STDMETHOD(EnumMediaTypes)(IEnumMediaTypes** types) PURE;
    STDMETHOD(QueryInternalConnections)(IPin** pins, ULONG* count) PURE;
    STDMETHOD(EndOfStream)() PURE;
    STDMETHOD(BeginFlush)() PURE;
    STDMETHOD(EndFlush)() PURE;
    STDMETHOD(NewSegment)(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) PURE;
};

struct IEnumPins : public IUnknown {
    // Returns S_FALSE when fewer pins than requested remain, so loops should test for S_OK. Each
    // returned pin carries a reference for the caller to release.
    STDMETHOD(Next)(ULONG count, IPin** pins, ULONG* fetched) PURE;
    STDMETHOD(Skip)(ULONG count) PURE;
    STDMETHOD(Reset)() PURE;
    STDMETHOD(Clone)(IEnumPins** clone) PURE;
};

struct IEnumMediaTypes : public IUnknown {
    // Each returned type is a task-allocated structure with its own format block, so the caller
    // frees the block, any pUnk reference and the structure itself.
    STDMETHOD(Next)(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched) PURE;
    STDMETHOD(Skip)(ULONG count) PURE;
    STDMETHOD(Reset)() PURE;
    STDMETHOD(Clone)(IEnumMediaTypes** clone) PURE;
};

struct IEnumFilters : public IUnknown {
    STDMETHOD(Next)(ULONG count, IBaseFilter** filters, ULONG* fetched) PURE;
    STDMETHOD(Skip)(ULONG count) PURE;
    STDMETHOD(Reset)() PURE;
    STDMETHOD(Clone)(IEnumFilters** clone) PURE;
};

// --- samples and allocators -----------------------------------------------

#define AM_GBF_PREVFRAMESKIPPED 1
#define AM_GBF_NOTASYNCPOINT 2
#define AM_GBF_NOWAIT 4

struct IMediaSample : public IUnknown {
    STDMETHOD(GetPointer)(BYTE** buffer) PURE;
    // Declared with STDMETHOD_ because it returns the byte count directly rather than an HRESULT.
    // This is the buffer's capacity; GetActualDataLength gives the part holding valid data.
    STDMETHOD_(LONG, GetSize)() PURE;
    STDMETHOD(GetTime)(REFERENCE_TIME* start, REFERENCE_TIME* stop) PURE;
    STDMETHOD(SetTime)(REFERENCE_TIME* start, REFERENCE_TIME* stop) PURE;
    STDMETHOD(IsSyncPoint)() PURE;
    STDMETHOD(SetSyncPoint)(BOOL syncPoint) PURE;
    STDMETHOD(IsPreroll)() PURE;
    STDMETHOD(SetPreroll)(BOOL preroll) PURE;
    STDMETHOD_(LONG, GetActualDataLength)() PURE;
    STDMETHOD(SetActualDataLength)(LONG length) PURE;
    // S_FALSE with a null type means the format has not changed since the previous sample. When a
    // type is returned, the caller frees it.
    STDMETHOD(GetMediaType)(AM_MEDIA_TYPE** mt) PURE;
    STDMETHOD(SetMediaType)(AM_MEDIA_TYPE* mt) PURE;
    STDMETHOD(IsDiscontinuity)() PURE;
    STDMETHOD(SetDiscontinuity)(BOOL discontinuity) PURE;
    STDMETHOD(GetMediaTime)(LONGLONG* start, LONGLONG* stop) PURE;
    STDMETHOD(SetMediaTime)(LONGLONG* start, LONGLONG* stop) PURE;
};

struct IMemAllocator : public IUnknown {
    // Call this before Commit and while no buffers are outstanding. The allocator may settle on
    // other values than requested, so size the data by what comes back in actual.
    STDMETHOD(SetProperties)(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) PURE;
    STDMETHOD(GetProperties)(ALLOCATOR_PROPERTIES* props) PURE;
    STDMETHOD(Commit)() PURE;
    STDMETHOD(Decommit)() PURE;
    // Waits for a free sample unless AM_GBF_NOWAIT is passed. Decommit makes waiting calls fail,
    // which is how a streaming thread gets unblocked when the filter stops.
    STDMETHOD(GetBuffer)(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* stop,
                         DWORD flags) PURE;
    STDMETHOD(ReleaseBuffer)(IMediaSample* sample) PURE;
};

struct IMemInputPin : public IUnknown {
    STDMETHOD(GetAllocator)(IMemAllocator** allocator) PURE;
    STDMETHOD(NotifyAllocator)(IMemAllocator* allocator, BOOL readOnly) PURE;
    STDMETHOD(GetAllocatorRequirements)(ALLOCATOR_PROPERTIES* props) PURE;
    // The sample belongs to the caller: a pin that keeps it after returning must add its own
    // reference. S_FALSE tells the upstream filter to stop sending.
    STDMETHOD(Receive)(IMediaSample* sample) PURE;
    STDMETHOD(ReceiveMultiple)(IMediaSample** samples, LONG count, LONG* processed) PURE;
    STDMETHOD(ReceiveCanBlock)() PURE;
};

// --- graphs ---------------------------------------------------------------

struct IFilterGraph : public IUnknown {
    STDMETHOD(AddFilter)(IBaseFilter* filter, LPCWSTR name) PURE;
    STDMETHOD(RemoveFilter)(IBaseFilter* filter) PURE;
    STDMETHOD(EnumFilters)(IEnumFilters** filters) PURE;
    STDMETHOD(FindFilterByName)(LPCWSTR name, IBaseFilter** filter) PURE;
    STDMETHOD(ConnectDirect)(IPin* out, IPin* in, const AM_MEDIA_TYPE* mt) PURE;
    STDMETHOD(Reconnect)(IPin* pin) PURE;
    STDMETHOD(Disconnect)(IPin* pin) PURE;
    STDMETHOD(SetDefaultSyncSource)() PURE;
};

struct IGraphBuilder : public IFilterGraph {
    STDMETHOD(Connect)(IPin* out, IPin* in) PURE;
    STDMETHOD(Render)(IPin* out) PURE;
    STDMETHOD(RenderFile)(LPCWSTR file, LPCWSTR playList) PURE;
    STDMETHOD(AddSourceFilter)(LPCWSTR file, LPCWSTR name, IBaseFilter** filter) PURE;
    STDMETHOD(SetLogFile)(DWORD_PTR file) PURE;
    STDMETHOD(Abort)() PURE;
    STDMETHOD(ShouldOperationContinue)() PURE;
};

struct IMediaControl : public IDispatch {
    STDMETHOD(Run)() PURE;
    STDMETHOD(Pause)() PURE;
    STDMETHOD(Stop)() PURE;
    // State changes may finish after Run or Pause has returned, so this waits up to the given time
    // and reports VFW_S_STATE_INTERMEDIATE if the change is still under way.
    STDMETHOD(GetState)(LONG milliseconds, OAFilterState* state) PURE;
    STDMETHOD(RenderFile)(BSTR file) PURE;
    STDMETHOD(AddSourceFilter)(BSTR file, IDispatch** unknown) PURE;
    STDMETHOD(get_FilterCollection)(IDispatch** unknown) PURE;
    STDMETHOD(get_RegFilterCollection)(IDispatch** unknown) PURE;
    STDMETHOD(StopWhenReady)() PURE;
};

struct IMediaEventSink : public IUnknown {
    STDMETHOD(Notify)(LONG eventCode, LONG_PTR param1, LONG_PTR param2) PURE;
};

struct IMediaEvent : public IDispatch {
    STDMETHOD(GetEventHandle)(OAEVENT* handle) PURE;
    // Each event retrieved must be passed to FreeEventParams with the same code and parameters,
    // since some parameters own strings or references.
    STDMETHOD(GetEvent)(LONG* eventCode, LONG_PTR* param1, LONG_PTR* param2, LONG timeout) PURE;
    STDMETHOD(WaitForCompletion)(LONG timeout, LONG* eventCode) PURE;
    STDMETHOD(CancelDefaultHandling)(LONG eventCode) PURE;
    STDMETHOD(RestoreDefaultHandling)(LONG eventCode) PURE;
    STDMETHOD(FreeEventParams)(LONG eventCode, LONG_PTR param1, LONG_PTR param2) PURE;
};

struct IAMFilterMiscFlags : public IUnknown {
    STDMETHOD_(ULONG, GetMiscFlags)() PURE;
};
#define AM_FILTER_MISC_FLAGS_IS_RENDERER 0x1
#define AM_FILTER_MISC_FLAGS_IS_SOURCE 0x2

// --- devices and capture --------------------------------------------------

struct ICreateDevEnum : public IUnknown {
    // An empty category gives S_FALSE and a null enumerator. SUCCEEDED alone is not enough before
    // using the pointer: with no camera present it would be dereferenced as null.
    STDMETHOD(CreateClassEnumerator)(REFCLSID category, IEnumMoniker** enumerator,
                                     DWORD flags) PURE;
};

// These two stay incomplete types, which suffices because they appear below only as pointers.
struct IFileSinkFilter;
struct IAMCopyCaptureFileProgress;

struct ICaptureGraphBuilder2 : public IUnknown {
    // Attach the graph before using the stream-building methods, so that both work on the same set
    // of filters.
    STDMETHOD(SetFiltergraph)(IGraphBuilder* graph) PURE;
    STDMETHOD(GetFiltergraph)(IGraphBuilder** graph) PURE;
    STDMETHOD(SetOutputFileName)(const GUID* type, LPCOLESTR file, IBaseFilter** mux,
                                 IFileSinkFilter** sink) PURE;
    STDMETHOD(FindInterface)(const GUID* category, const GUID* type, IBaseFilter* filter,
                             REFIID riid, void** ppv) PURE;
    // A null sink lets the builder choose a renderer. For a preview it may insert a smart tee on
    // the capture pin and return VFW_S_NOPREVIEWPIN, which is a success.
    STDMETHOD(RenderStream)(const GUID* category, const GUID* type, IUnknown* source,
                            IBaseFilter* intermediate, IBaseFilter* sink) PURE;
    STDMETHOD(ControlStream)(const GUID* category, const GUID* type, IBaseFilter* filter,
                             REFERENCE_TIME* start, REFERENCE_TIME* stop, WORD startCookie,
                             WORD stopCookie) PURE;
    STDMETHOD(AllocCapFile)(LPCOLESTR file, DWORDLONG size) PURE;
    STDMETHOD(CopyCaptureFile)(LPOLESTR oldFile, LPOLESTR newFile, int allowEscAbort,
                               IAMCopyCaptureFileProgress* callback) PURE;
    STDMETHOD(FindPin)(IUnknown* source, PIN_DIRECTION direction, const GUID* category,
                       const GUID* type, BOOL unconnected, int index, IPin** pin) PURE;
};

struct IAMStreamConfig : public IUnknown {
    STDMETHOD(SetFormat)(AM_MEDIA_TYPE* mt) PURE;
    STDMETHOD(GetFormat)(AM_MEDIA_TYPE** mt) PURE;
    // Gives the number of formats and the byte size of the capability structure. Compare that size
    // with VIDEO_STREAM_CONFIG_CAPS before passing such a structure to GetStreamCaps, which writes
    // through an untyped BYTE pointer.
    STDMETHOD(GetNumberOfCapabilities)(int* count, int* size) PURE;
    // Valid indexes run from 0 to count - 1. The returned type must be freed by the caller and can
    // be adjusted and passed to SetFormat.
    STDMETHOD(GetStreamCaps)(int index, AM_MEDIA_TYPE** mt, BYTE* caps) PURE;
};

#define AMPROPERTY_PIN_CATEGORY 0
#define AMPROPERTY_PIN_MEDIUM 1
#define KSPROPERTY_SUPPORT_GET 1
#define KSPROPERTY_SUPPORT_SET 2

struct IKsPropertySet : public IUnknown {
    STDMETHOD(Set)(REFGUID set, DWORD id, LPVOID instanceData, DWORD instanceLength,
                   LPVOID propertyData, DWORD dataLength) PURE;
    STDMETHOD(Get)(REFGUID set, DWORD id, LPVOID instanceData, DWORD instanceLength,
                   LPVOID propertyData, DWORD dataLength, DWORD* returned) PURE;
    // The result combines the KSPROPERTY_SUPPORT_ bits, so 3 means the property can be both read
    // and written.
    STDMETHOD(QuerySupported)(REFGUID set, DWORD id, DWORD* typeSupport) PURE;
};

// --- camera properties ------------------------------------------------------

// The capture filter's picture and camera settings ("IAMVideoProcAmp
// interface", "IAMCameraControl interface"): each property has a range, a
// step, a default and the modes it can be in.
enum VideoProcAmpProperty {
    VideoProcAmp_Brightness = 0,
    VideoProcAmp_Contrast = 1,
    VideoProcAmp_Hue = 2,
    VideoProcAmp_Saturation = 3,
    VideoProcAmp_Sharpness = 4,
    VideoProcAmp_Gamma = 5,
    VideoProcAmp_ColorEnable = 6,
    VideoProcAmp_WhiteBalance = 7,
    VideoProcAmp_BacklightCompensation = 8,
    VideoProcAmp_Gain = 9
};
enum VideoProcAmpFlags { VideoProcAmp_Flags_Auto = 0x1, VideoProcAmp_Flags_Manual = 0x2 };

struct IAMVideoProcAmp : public IUnknown {
    // Valid values are minimum + n * step: a range of 0 to 100 with step 10 accepts 30 but not 35.
    // capsFlags is a mask of supported modes, where 3 means both automatic and manual.
    STDMETHOD(GetRange)(LONG property, LONG* minimum, LONG* maximum, LONG* step, LONG* defaultValue,
                        LONG* capsFlags) PURE;
    STDMETHOD(Set)(LONG property, LONG value, LONG flags) PURE;
    STDMETHOD(Get)(LONG property, LONG* value, LONG* flags) PURE;
};

enum CameraControlProperty {
    CameraControl_Pan = 0,
    CameraControl_Tilt = 1,
    CameraControl_Roll = 2,
    CameraControl_Zoom = 3,
    // Exposure is on a base-2 logarithmic scale in seconds: -5 means 1/32 second, and 0 means one
    // second.
    CameraControl_Exposure = 4,
    CameraControl_Iris = 5,
    CameraControl_Focus = 6
};
enum CameraControlFlags { CameraControl_Flags_Auto = 0x1, CameraControl_Flags_Manual = 0x2 };

struct IAMCameraControl : public IUnknown {
    STDMETHOD(GetRange)(LONG property, LONG* minimum, LONG* maximum, LONG* step, LONG* defaultValue,
                        LONG* capsFlags) PURE;
    // The flags choose the mode as well: a manual value needs CameraControl_Flags_Manual, while
    // the automatic flag leaves the setting to the device.
    STDMETHOD(Set)(LONG property, LONG value, LONG flags) PURE;
    STDMETHOD(Get)(LONG property, LONG* value, LONG* flags) PURE;
};
