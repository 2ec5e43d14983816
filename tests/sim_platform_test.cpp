// The simulated platform on its own: apartments, activation, BSTRs, the
// device enumerator, injected failures, the memory allocator and its samples,
// reference clocks and the Win32 objects. Needs no camera and no library.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "HResultCheck.h"
#include "PlatformFixture.h"
#include "TestMediaTypes.h"
#include "simctl.h"

namespace {

// These bounds serve two kinds of wait. The two patience values, five seconds in the forms the
// standard library and the Win32 calls take, cap waits that are expected to succeed, so a broken
// simulation fails a test instead of hanging it. kBlockedWindow is how long a call must stay
// unfinished to count as blocked. A passing test spends that window in full, so it is kept short.
const std::chrono::seconds kPatience(5);
const DWORD kPatienceMs = 5000;
const std::chrono::milliseconds kBlockedWindow(50);

// Every scenario starts from the two default cameras in an apartment of its
// own and ends with nothing left behind.
class PlatformTest : public PlatformFixture {
protected:
    PlatformTest() : PlatformFixture(kDefaultDevices) {}

    // Returns an enumerator the caller owns, or null when activation failed. An empty category
    // answers S_FALSE and would count as a failure here, so this is for scenarios that have at
    // least one device.
    static IEnumMoniker* VideoDevices()
    {
        ICreateDevEnum* pDevEnum = nullptr;
        HRESULT hr = CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC, IID_ICreateDevEnum,
                                      reinterpret_cast<void**>(&pDevEnum));
        EXPECT_HR(S_OK, hr);
        if (FAILED(hr)) {
            return nullptr;
        }
        IEnumMoniker* pEnum = nullptr;
        EXPECT_HR(S_OK, pDevEnum->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, &pEnum, 0));
        // Zero means that the enumerator just handed out keeps no reference to the object that
        // made it.
        EXPECT_EQ(0u, pDevEnum->Release());
        return pEnum;
    }

    // The device at `nPosition` of a fresh enumerator.
    static IMoniker* DeviceAt(int nPosition)
    {
        IEnumMoniker* pEnum = VideoDevices();
        if (!pEnum) {
            return nullptr;
        }
        IMoniker* pMoniker = nullptr;
        // Position 0 skips nothing, which must still answer S_OK. A position past the last device
        // fails the scenario through these expectations.
        EXPECT_HR(S_OK, pEnum->Skip(nPosition));
        EXPECT_HR(S_OK, pEnum->Next(1, &pMoniker, nullptr));
        // The moniker has to survive its enumerator, because the caller gets it only after the
        // enumerator is gone.
        EXPECT_EQ(0u, pEnum->Release());
        return pMoniker;
    }

    // The "FriendlyName" of a device, or the failure reading it.
    static HRESULT ReadName(IMoniker* pMoniker, std::wstring* pName)
    {
        IPropertyBag* pBag = nullptr;
        HRESULT hr = pMoniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(&pBag));
        if (FAILED(hr)) {
            return hr;
        }
        VARIANT name;
        VariantInit(&name);
        // The type set before the read is the one asked of the property bag.
        name.vt = VT_BSTR;
        hr = pBag->Read(L"FriendlyName", &name, nullptr);
        // Only S_OK leaves a string behind to be freed. The text is copied by its stored length
        // rather than up to a terminator, and VariantClear then frees the BSTR, which the tests
        // that compare live string counts depend on.
        if (hr == S_OK) {
            EXPECT_EQ(VT_BSTR, name.vt);
            *pName = std::wstring(name.bstrVal, SysStringLen(name.bstrVal));
            EXPECT_HR(S_OK, VariantClear(&name));
        }
        EXPECT_EQ(0u, pBag->Release());
        return hr;
    }

    // A scenario that reports loader lock faults on purpose expects them.
    void ExpectLoaderLockFaults(LONG lCount) { m_baseline.loaderLockFaults += lCount; }
};

// --- apartments and activation ----------------------------------------------

TEST_F(PlatformTest, ApartmentsNestPerThreadAndAreRecorded)
{
    const DWORD thread = GetCurrentThreadId();
    // Cleared here so that the record searched below holds only the calls made from now on.
    SimClearRecord();
    // The fixture has already entered an apartment on this thread, so a second entry answers
    // S_FALSE. It still counts, taking the depth from 1 to 2, and so needs the matching
    // CoUninitialize further down.
    EXPECT_HR(S_FALSE, CoInitialize(nullptr));
    EXPECT_EQ(2, SimApartmentDepth(thread));

    DWORD other = 0;
    std::thread([&other] {
        other = GetCurrentThreadId();
        EXPECT_HR(S_OK, CoInitialize(nullptr));
        EXPECT_EQ(1, SimApartmentDepth(other));
        // Two entries of the outer thread and one of this thread make three.
        EXPECT_EQ(3, SimApartmentTotal());
        CoUninitialize();
    }).join();
    EXPECT_EQ(0, SimApartmentDepth(other));

    CoUninitialize();
    EXPECT_EQ(1, SimApartmentDepth(thread));
    const std::string record = PlatformRecord();
    // The searches end in a newline or go on with " hr=", so that thread 12 is not found inside an
    // entry for thread 123.
    const std::string own = "thread=" + std::to_string(thread);
    EXPECT_NE(std::string::npos, record.find("CoInitialize " + own + " hr=S_FALSE\n")) << record;
    EXPECT_NE(std::string::npos, record.find("CoInitialize thread=" + std::to_string(other) + " hr=S_OK\n"))
        << record;
    EXPECT_NE(std::string::npos, record.find("CoUninitialize " + own + "\n")) << record;
}

// The out pointer starts as a non-null dummy, so reading null after the first failure proves that
// the call cleared it. Each of the following calls breaks one rule of activation: a missing out
// pointer, aggregation, an interface the class does not have, and a thread without an apartment.
TEST_F(PlatformTest, ActivationAnswersAsComDoes)
{
    void* pObject = reinterpret_cast<void*>(1);
    EXPECT_HR(REGDB_E_CLASSNOTREG, CoCreateInstance(GUID_NULL, nullptr, CLSCTX_INPROC, IID_IUnknown, &pObject));
    EXPECT_EQ(nullptr, pObject);
    EXPECT_HR(E_POINTER, CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC, IID_IUnknown, nullptr));

    // This is the address of a local variable and not a real object. The call has to refuse
    // aggregation without calling through the pointer.
    IUnknown* pOuter = reinterpret_cast<IUnknown*>(&pObject);
    EXPECT_HR(CLASS_E_NOAGGREGATION,
              CoCreateInstance(CLSID_SystemDeviceEnum, pOuter, CLSCTX_INPROC, IID_IUnknown, &pObject));
    EXPECT_HR(E_NOINTERFACE,
              CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC, IID_IMediaSample, &pObject));
    // The refused interface must not leave behind an enumerator object created before the query
    // failed.
    EXPECT_EQ(0, SimLiveObjects("DeviceEnum"));

    // Apartments belong to threads, so a new thread starts without one even though the test's own
    // thread is initialised.
    std::thread([] {
        void* pLoose = nullptr;
        EXPECT_HR(CO_E_NOTINITIALIZED,
                  CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC, IID_IUnknown, &pLoose));
    }).join();
}

// The last two arguments are the number of calls to let through and the number to fail after that.
// With 1 and 2, the first call succeeds, the second and third fail, and the fourth succeeds
// because the injection has run out.
TEST_F(PlatformTest, InjectedFailuresSkipThenFailThenRunOut)
{
    SimInjectFailure("CoCreateInstance(MemoryAllocator)", E_OUTOFMEMORY, 1, 2);
    const HRESULT expected[] = {S_OK, E_OUTOFMEMORY, E_OUTOFMEMORY, S_OK};
    for (HRESULT hrExpected : expected) {
        IMemAllocator* pAllocator = nullptr;
        EXPECT_HR(hrExpected, CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC, IID_IMemAllocator,
                                               reinterpret_cast<void**>(&pAllocator)));
        if (pAllocator) {
            EXPECT_EQ(0u, pAllocator->Release());
        }
    }

    // A count of -1 does not run out: all three calls below fail, until the failures are cleared.
    // Creating the enumerator makes no call to Next, so it is not affected.
    SimInjectFailure("IEnumMoniker::Next", E_FAIL, 0, -1);
    IEnumMoniker* pEnum = VideoDevices();
    ASSERT_NE(nullptr, pEnum);
    IMoniker* pMoniker = nullptr;
    for (int i = 0; i < 3; ++i) {
        EXPECT_HR(E_FAIL, pEnum->Next(1, &pMoniker, nullptr));
    }
    SimClearFailures();
    // Only two devices exist, so success here also shows that the three failed calls did not move
    // the position. Had they done so, this call would be past the end.
    EXPECT_HR(S_OK, pEnum->Next(1, &pMoniker, nullptr));
    EXPECT_EQ(0u, pMoniker->Release());
    EXPECT_EQ(0u, pEnum->Release());
}

// --- strings and task memory --------------------------------------------------

TEST_F(PlatformTest, BstrsCarryTheirByteLengthBeforeTheText)
{
    // Live counts are compared with their value at the start, so strings that exist before the
    // test do not matter.
    const LONG before = SimLiveBstrs();
    BSTR text = SysAllocString(L"Camera");
    ASSERT_NE(nullptr, text);
    // The four bytes before the text hold its length in bytes, without the terminator. Six
    // characters give 12 with two-byte characters and 24 with four-byte ones, while SysStringLen
    // divides that back to 6.
    uint32_t cbPrefix;
    memcpy(&cbPrefix, reinterpret_cast<const BYTE*>(text) - sizeof(cbPrefix), sizeof(cbPrefix));
    EXPECT_EQ(6 * sizeof(OLECHAR), cbPrefix);
    EXPECT_EQ(6u, SysStringLen(text));
    EXPECT_EQ(L'\0', text[6]);

    // The length given is stored as it is, so a null in the middle does not end the string: the
    // length stays 3 and the "b" behind the null can be read.
    const OLECHAR embedded[] = {L'a', L'\0', L'b'};
    BSTR counted = SysAllocStringLen(embedded, 3);
    ASSERT_NE(nullptr, counted);
    EXPECT_EQ(3u, SysStringLen(counted));
    EXPECT_EQ(L'b', counted[2]);
    EXPECT_EQ(before + 2, SimLiveBstrs());

    VARIANT value;
    VariantInit(&value);
    value.vt = VT_BSTR;
    value.bstrVal = counted;
    // Clearing the variant frees the string it holds, so `counted` must not be freed again. Only
    // `text` is left for SysFreeString.
    EXPECT_HR(S_OK, VariantClear(&value));
    EXPECT_EQ(VT_EMPTY, value.vt);
    SysFreeString(text);
    // The null forms are harmless: freeing null does nothing, allocating from null gives null
    // without counting a string, and the length of null is 0.
    SysFreeString(nullptr);
    EXPECT_EQ(nullptr, SysAllocString(nullptr));
    EXPECT_EQ(0u, SysStringLen(nullptr));
    EXPECT_EQ(before, SimLiveBstrs());
}

// A request for zero bytes still yields a real block that counts and has to be freed, which is why
// the total rises by two. Freeing null must leave the count alone.
TEST_F(PlatformTest, TaskMemoryBlocksAreCounted)
{
    const LONG before = SimLiveTaskMemory();
    void* pEmpty = CoTaskMemAlloc(0);
    void* pBlock = CoTaskMemAlloc(64);
    EXPECT_NE(nullptr, pEmpty);
    EXPECT_NE(nullptr, pBlock);
    EXPECT_EQ(before + 2, SimLiveTaskMemory());
    CoTaskMemFree(pEmpty);
    CoTaskMemFree(pBlock);
    CoTaskMemFree(nullptr);
    EXPECT_EQ(before, SimLiveTaskMemory());
}

// The process's storage indexes: the lowest free one first, a value per
// thread, zero again in every thread once an index is taken anew, and no
// more than the platform's 1,088.
TEST_F(PlatformTest, TlsIndexesHoldAValuePerThreadAndRunOut)
{
    // Indexes may already be in use when the test starts, so the counts are checked against this
    // start value.
    const LONG lTaken = SimLiveTlsIndexes();
    const DWORD first = TlsAlloc();
    const DWORD second = TlsAlloc();
    ASSERT_NE(TLS_OUT_OF_INDEXES, first);
    ASSERT_NE(TLS_OUT_OF_INDEXES, second);
    EXPECT_EQ(lTaken + 2, SimLiveTlsIndexes());
    // Only the addresses of these two variables matter. They are the distinct values that two
    // threads store under one index.
    int here = 0;
    int there = 0;
    EXPECT_TRUE(TlsSetValue(first, &here));
    std::thread([&] {
        EXPECT_EQ(nullptr, TlsGetValue(first));
        EXPECT_TRUE(TlsSetValue(first, &there));
        EXPECT_EQ(&there, TlsGetValue(first));
    }).join();
    // The other thread stored its own value under the same index, and this thread's value must be
    // unchanged by it.
    EXPECT_EQ(&here, TlsGetValue(first));

    EXPECT_TRUE(TlsFree(first));
    EXPECT_FALSE(TlsFree(first)) << "freed twice";
    // `first` was the lowest free index when it was handed out, and it has just been given back,
    // so the next allocation has to return it. This thread's slot still held &here before the
    // free, which makes the null on the next line a real check.
    EXPECT_EQ(first, TlsAlloc()) << "the lowest free index comes first";
    EXPECT_EQ(nullptr, TlsGetValue(first)) << "a value of the index's earlier owner";

    std::vector<DWORD> taken;
    // Takes every index that is left. `first` and `second` are held outside the vector and so are
    // freed separately below.
    for (DWORD index = TlsAlloc(); index != TLS_OUT_OF_INDEXES; index = TlsAlloc()) {
        taken.push_back(index);
    }
    // The total includes the indexes taken before the test. Valid indexes run from 0 to 1087, so
    // 1088 is the first one that TlsSetValue must refuse.
    EXPECT_EQ(1088, SimLiveTlsIndexes());
    EXPECT_FALSE(TlsSetValue(1088, &here));
    for (DWORD index : taken) {
        EXPECT_TRUE(TlsFree(index));
    }
    EXPECT_TRUE(TlsFree(first));
    EXPECT_TRUE(TlsFree(second));
    EXPECT_EQ(lTaken, SimLiveTlsIndexes());
}

// A thread's first use of the storage indexes, each way in, while another
// thread is inside an unload: the platform's calls take no loader lock, so a
// streaming thread's first frame goes on while a FreeLibrary waits for it.
struct FirstTlsUse {
    // Becomes the suffix of the test's name, so it must be unique and made of characters that a
    // test name allows.
    const char* name;
    // Selects whether the new thread's first call is TlsSetValue or TlsGetValue.
    bool bSetFirst;
};

// The module's unload hook is a plain function without a context argument, so everything the test,
// the hook and the new thread share is static. The test sets the index and the way in, the hook
// starts the thread and waits for it, and the test joins the thread and reads the results once the
// unload is over.
class TlsUnderLoaderLockTest : public PlatformTest,
                               public ::testing::WithParamInterface<FirstTlsUse> {
protected:
    // Runs inside the module's unload: a new thread's first call must
    // return before the unload ends.
    static void TouchFromANewThread()
    {
        // The thread is created on the heap because it outlives this hook. It is not joined here,
        // since only the return of its storage calls is being timed; the test joins it after
        // dlclose.
        s_pThread = new std::thread([] {
            int value = 0;
            if (s_bSetFirst) {
                TlsSetValue(s_dwIndex, &value);
            }
            void* pRead = TlsGetValue(s_dwIndex);
            // The slot is cleared before the thread ends, so no pointer to its local variable
            // remains stored.
            TlsSetValue(s_dwIndex, nullptr);
            std::lock_guard<std::mutex> lock(s_mutex);
            s_bReturned = true;
            // After a set the thread must read back its own address. With the read coming first,
            // it must find null, since nothing was stored for this thread yet.
            s_bReadOwn = s_bSetFirst ? pRead == &value : pRead == nullptr;
            s_returned.notify_all();
        });
        // This wait keeps the unload from ending. The predicate covers a thread that reports
        // before the wait begins, and the ten seconds let the unload finish even if the thread is
        // stuck, so that the test fails instead of hanging.
        std::unique_lock<std::mutex> lock(s_mutex);
        s_bReturnedInside = s_returned.wait_for(lock, std::chrono::seconds(10),
                                                [] { return s_bReturned; });
    }

    static DWORD s_dwIndex;
    static bool s_bSetFirst;
    static std::thread* s_pThread;
    // Guards s_bReturned and s_bReadOwn between the new thread and the hook. The test reads them
    // without it, after joining the thread.
    static std::mutex s_mutex;
    static std::condition_variable s_returned;
    static bool s_bReturned;
    // True only if the thread's calls returned while the hook was still holding up the unload. A
    // thread that gets through after the unload leaves this false.
    static bool s_bReturnedInside;
    static bool s_bReadOwn;
};

DWORD TlsUnderLoaderLockTest::s_dwIndex = TLS_OUT_OF_INDEXES;
bool TlsUnderLoaderLockTest::s_bSetFirst = false;
std::thread* TlsUnderLoaderLockTest::s_pThread = nullptr;
std::mutex TlsUnderLoaderLockTest::s_mutex;
std::condition_variable TlsUnderLoaderLockTest::s_returned;
bool TlsUnderLoaderLockTest::s_bReturned = false;
bool TlsUnderLoaderLockTest::s_bReturnedInside = false;
bool TlsUnderLoaderLockTest::s_bReadOwn = false;

TEST_P(TlsUnderLoaderLockTest, AFirstUseReturnsWhileAnUnloadRuns)
{
    s_dwIndex = TlsAlloc();
    ASSERT_NE(TLS_OUT_OF_INDEXES, s_dwIndex);
    s_bSetFirst = GetParam().bSetFirst;
    // Static members keep their values from one parameter's run to the next, so they are reset
    // before the hook can use them.
    s_bReturned = s_bReturnedInside = s_bReadOwn = false;
    void* pModule = dlopen(UNLOAD_HOOK_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(nullptr, pModule) << dlerror();
    auto pfnSetHook =
        reinterpret_cast<void (*)(void (*)())>(dlsym(pModule, "SetUnloadHook"));
    ASSERT_NE(nullptr, pfnSetHook);
    // The module calls the hook as it is unloaded, so TouchFromANewThread runs inside the dlclose
    // below, on this thread.
    pfnSetHook(&TouchFromANewThread);
    EXPECT_EQ(0, dlclose(pModule));
    // A dlclose that reports success does not prove that the module was unloaded. A null pointer
    // here means that the hook did not run and the test would have shown nothing.
    ASSERT_NE(nullptr, s_pThread);
    s_pThread->join();
    delete s_pThread;
    s_pThread = nullptr;
    EXPECT_TRUE(s_bReturnedInside) << "the thread waited for the unload to end";
    EXPECT_TRUE(s_bReadOwn);
    EXPECT_TRUE(TlsFree(s_dwIndex));
}

INSTANTIATE_TEST_SUITE_P(Ways, TlsUnderLoaderLockTest,
                         ::testing::Values(FirstTlsUse{"SetFirst", true},
                                           FirstTlsUse{"GetFirst", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PlatformTest, AThreadWaitingToEnterACriticalSectionIsCounted)
{
    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    EnterCriticalSection(&cs);
    EnterCriticalSection(&cs); // its owner enters again without waiting
    EXPECT_EQ(0, SimBlockedLockEntries());
    std::thread waiter([&] {
        EnterCriticalSection(&cs);
        LeaveCriticalSection(&cs);
    });
    // The new thread needs some time to start and reach the section, so the counter is polled. The
    // deadline ends the loop if the thread is not counted, and the expectation after it then
    // fails.
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (SimBlockedLockEntries() == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
    EXPECT_EQ(1, SimBlockedLockEntries());
    // Both entries of the owner have to be left before the section is free. After the first leave
    // the waiter is still shut out.
    LeaveCriticalSection(&cs);
    LeaveCriticalSection(&cs);
    waiter.join();
    EXPECT_EQ(0, SimBlockedLockEntries());
    DeleteCriticalSection(&cs);
}

// --- devices --------------------------------------------------------------------

TEST_F(PlatformTest, TheDefaultCamerasSayTheyAreSimulated)
{
    ASSERT_EQ(2, SimDeviceCount());
    for (int i = 0; i < 2; ++i) {
        // Each round takes a fresh enumerator. Positions count from 0 but the names from 1, so
        // position 0 is "Simulated Camera 1".
        IMoniker* pMoniker = DeviceAt(i);
        ASSERT_NE(nullptr, pMoniker);
        std::wstring name;
        EXPECT_HR(S_OK, ReadName(pMoniker, &name));
        EXPECT_EQ(L"Simulated Camera " + std::to_wstring(i + 1), name);
        EXPECT_EQ(0u, pMoniker->Release());
    }
}

TEST_F(PlatformTest, EmptyAndOtherCategoriesHaveNoEnumerator)
{
    ICreateDevEnum* pDevEnum = nullptr;
    ASSERT_HR(S_OK, CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC, IID_ICreateDevEnum,
                                     reinterpret_cast<void**>(&pDevEnum)));
    // Starts as a non-null dummy, so that null afterwards proves the call wrote to it. S_FALSE is
    // a success code, so a caller has to look at the pointer or compare with S_OK to learn that
    // there is no enumerator.
    IEnumMoniker* pEnum = reinterpret_cast<IEnumMoniker*>(1);
    EXPECT_HR(S_FALSE, pDevEnum->CreateClassEnumerator(CLSID_SystemClock, &pEnum, 0));
    EXPECT_EQ(nullptr, pEnum);
    // Removes the devices while the device enumerator object lives on, so the same object must now
    // find the category empty: it reads the devices at each call.
    SimResetPlatform(0);
    EXPECT_HR(S_FALSE, pDevEnum->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, &pEnum, 0));
    EXPECT_EQ(nullptr, pEnum);
    // With a device present the category would have an enumerator, so the failure below can only
    // come from the injection and not from an empty list.
    SimAddDevice(L"Late");
    SimInjectFailure("CreateClassEnumerator", E_OUTOFMEMORY, 0, 1);
    EXPECT_HR(E_OUTOFMEMORY, pDevEnum->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, &pEnum, 0));
    EXPECT_EQ(nullptr, pEnum);
    EXPECT_HR(E_POINTER, pDevEnum->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, nullptr, 0));
    EXPECT_EQ(0u, pDevEnum->Release());
}

TEST_F(PlatformTest, AnEnumeratorListsItsSnapshotAgainAfterReset)
{
    IEnumMoniker* pEnum = VideoDevices();
    ASSERT_NE(nullptr, pEnum);
    // Added after the enumerator was made, so it must not be listed: the enumerator goes on with
    // the two devices it saw at creation.
    SimAddDevice(L"Plugged In Later");

    IMoniker* apMonikers[3] = {};
    // The dummy value shows that Next really writes the count.
    ULONG nFetched = 99;
    // Three are asked for and two exist, so the answer is S_FALSE with a count of 2 and a null
    // third slot. The next call starts at the end and fetches none.
    EXPECT_HR(S_FALSE, pEnum->Next(3, apMonikers, &nFetched));
    EXPECT_EQ(2u, nFetched);
    EXPECT_EQ(nullptr, apMonikers[2]);
    EXPECT_HR(S_FALSE, pEnum->Next(1, &apMonikers[2], &nFetched));
    EXPECT_EQ(0u, nFetched);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(0u, apMonikers[i]->Release());
    }

    EXPECT_HR(S_OK, pEnum->Reset());
    EXPECT_HR(S_OK, pEnum->Skip(1));
    // The clone is taken at position 1. The original then runs past its end, while the clone still
    // delivers the second camera, so the two keep separate positions.
    IEnumMoniker* pClone = nullptr;
    ASSERT_HR(S_OK, pEnum->Clone(&pClone));
    EXPECT_HR(S_FALSE, pEnum->Skip(5));
    IMoniker* pMoniker = nullptr;
    ASSERT_HR(S_OK, pClone->Next(1, &pMoniker, nullptr));
    std::wstring name;
    EXPECT_HR(S_OK, ReadName(pMoniker, &name));
    EXPECT_EQ(L"Simulated Camera 2", name);
    EXPECT_EQ(0u, pMoniker->Release());

    EXPECT_HR(E_POINTER, pClone->Next(1, nullptr, &nFetched));
    // A caller that asks for more than one item must pass a count, as it could not tell otherwise
    // how many slots were filled. With one item the result code says enough, which is why null is
    // accepted above.
    EXPECT_HR(E_INVALIDARG, pClone->Next(2, apMonikers, nullptr));
    SimClearRecord();
    EXPECT_EQ(0u, pClone->Release());
    EXPECT_EQ(0u, pEnum->Release());
    const std::string record = PlatformRecord();
    EXPECT_NE(std::string::npos, record.find("IEnumMoniker released")) << record;
}

TEST_F(PlatformTest, PropertyBagsAnswerEachDevicesName)
{
    // Devices are numbered in the order they are added, and SimDeviceFail takes that number: 2 is
    // "Unreadable" and 3 is "Unbindable". The null name stands for a device without a
    // FriendlyName, whose bag can be opened but answers Win32 error 2 to the read.
    SimResetPlatform(0);
    SimAddDevice(L"Named");
    SimAddDevice(nullptr);
    SimAddDevice(L"Unreadable");
    SimAddDevice(L"Unbindable");
    SimDeviceFail(2, "Read", E_ACCESSDENIED);
    SimDeviceFail(3, "BindToStorage", E_UNEXPECTED);
    const struct {
        HRESULT hr;
        const wchar_t* pName;
    } cases[] = {
        {S_OK, L"Named"},
        {HRESULT_FROM_WIN32(2), nullptr},
        {E_ACCESSDENIED, nullptr},
        {E_UNEXPECTED, nullptr},
    };
    const LONG bstrs = SimLiveBstrs();
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        IMoniker* pMoniker = DeviceAt(i);
        ASSERT_NE(nullptr, pMoniker);
        std::wstring name;
        EXPECT_HR(cases[i].hr, ReadName(pMoniker, &name));
        if (cases[i].pName) {
            EXPECT_EQ(cases[i].pName, name);
        }
        void* pOther = nullptr;
        // The fourth device fails the binding itself, whatever interface is asked for. The other
        // three reach the interface check and refuse one that their storage does not offer.
        EXPECT_HR(i == 3 ? E_UNEXPECTED : E_NOINTERFACE,
                  pMoniker->BindToStorage(nullptr, nullptr, IID_IBaseFilter, &pOther));
        EXPECT_EQ(0u, pMoniker->Release());
    }
    // Neither the successful read nor the failed ones may leave a string allocated.
    EXPECT_EQ(bstrs, SimLiveBstrs());
}

TEST_F(PlatformTest, BindingACaptureFilterCanFailOrYieldOne)
{
    IMoniker* pMoniker = DeviceAt(1);
    ASSERT_NE(nullptr, pMoniker);
    IBaseFilter* pFilter = nullptr;
    // An injected failure belongs to the named call and is used up after one hit, while the device
    // failure set next stays with device 1 until it is set back to S_OK. That is why only the
    // second has to be undone before the binding that must succeed.
    SimInjectFailure("IMoniker::BindToObject", E_OUTOFMEMORY, 0, 1);
    EXPECT_HR(E_OUTOFMEMORY,
              pMoniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&pFilter)));
    SimDeviceFail(1, "BindToObject", E_ACCESSDENIED);
    EXPECT_HR(E_ACCESSDENIED,
              pMoniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&pFilter)));
    EXPECT_EQ(nullptr, pFilter);
    SimDeviceFail(1, "BindToObject", S_OK);

    ASSERT_HR(S_OK, pMoniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&pFilter)));
    EXPECT_EQ(1, SimLiveObjects("CaptureFilter"));
    SimDeviceStats stats;
    SimDeviceGetStats(1, &stats);
    // The device's own count of filters must agree with the platform's count of live objects.
    EXPECT_EQ(1, stats.filtersAlive);
    SimInjectFailure("IBaseFilter::EnumPins", E_FAIL, 0, 1);
    IEnumPins* pPins = nullptr;
    EXPECT_HR(E_FAIL, pFilter->EnumPins(&pPins));
    EXPECT_EQ(0u, pFilter->Release());
    EXPECT_EQ(0, SimLiveObjects("CaptureFilter"));
    EXPECT_EQ(0u, pMoniker->Release());
}

// A preset shapes the device's next capture filters; formats set afterwards
// start from their first again.
TEST_F(PlatformTest, DevicePresetsShapeTheNextCaptureFilters)
{
    struct PresetCase {
        int preset;
        bool bFormatsAfter; // one RGB24 640x480 format set after the preset
        LONG width;         // of the format the filter comes up in
        LONG height;
        GUID subtype;
        // The number of output pins expected from the filter. The check below asks for three, so a
        // filter with fewer answers S_FALSE along with its count.
        int pins;
    };
    // All cases use device 1 one after the other, so each preset must fully replace what the case
    // before it left. In the last case the webcam preset still decides on two pins, while the
    // single RGB24 format takes the place of its list and the filter comes up in 640x480.
    for (const PresetCase& test :
         {PresetCase{SIM_PRESET_WEBCAM, false, 1280, 720, MEDIASUBTYPE_MJPG, 2},
          PresetCase{SIM_PRESET_WEBCAM_UNCOMPRESSED, false, 640, 480, MEDIASUBTYPE_YUY2, 2},
          PresetCase{SIM_PRESET_DEFAULT, false, 320, 240, MEDIASUBTYPE_RGB24, 1},
          PresetCase{SIM_PRESET_WEBCAM, true, 640, 480, MEDIASUBTYPE_RGB24, 2}}) {
        SCOPED_TRACE(test.preset);
        SimDeviceApplyPreset(1, test.preset);
        if (test.bFormatsAfter) {
            const SimFormat rgb = {MEDIASUBTYPE_RGB24, FORMAT_VideoInfo, 640, 480, 24, 333333, -1};
            SimDeviceSetFormats(1, &rgb, 1);
        }
        IMoniker* pMoniker = DeviceAt(1);
        ASSERT_NE(nullptr, pMoniker);
        IBaseFilter* pFilter = nullptr;
        ASSERT_HR(S_OK, pMoniker->BindToObject(nullptr, nullptr, IID_IBaseFilter,
                                               reinterpret_cast<void**>(&pFilter)));
        SimDeviceStats stats;
        SimDeviceGetStats(1, &stats);
        EXPECT_EQ(test.width, stats.currentWidth);
        EXPECT_EQ(test.height, stats.currentHeight);
        IEnumPins* pPins = nullptr;
        ASSERT_HR(S_OK, pFilter->EnumPins(&pPins));
        IPin* apPins[3] = {};
        ULONG fetched = 0;
        EXPECT_HR(test.pins == 3 ? S_OK : S_FALSE, pPins->Next(3, apPins, &fetched));
        EXPECT_EQ(ULONG(test.pins), fetched);
        IAMStreamConfig* pConfig = nullptr;
        ASSERT_HR(S_OK, apPins[0]->QueryInterface(IID_IAMStreamConfig,
                                                  reinterpret_cast<void**>(&pConfig)));
        AM_MEDIA_TYPE* pmt = nullptr;
        ASSERT_HR(S_OK, pConfig->GetFormat(&pmt));
        EXPECT_TRUE(pmt->subtype == test.subtype);
        // GetFormat hands out a copy that belongs to the caller, with a format block of its own,
        // so it is freed here.
        DeleteTestMediaType(pmt);
        pConfig->Release();
        for (ULONG i = 0; i < fetched; ++i) {
            apPins[i]->Release();
        }
        pPins->Release();
        // The stream configuration, the pins and their enumerator are released before this, so
        // zero shows that nothing else holds the filter.
        EXPECT_EQ(0u, pFilter->Release());
        EXPECT_EQ(0u, pMoniker->Release());
    }
}

// --- the memory allocator and its samples ----------------------------------------

class AllocatorTest : public PlatformTest {
protected:
    void SetUp() override
    {
        PlatformTest::SetUp();
        ASSERT_HR(S_OK, CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC, IID_IMemAllocator,
                                         reinterpret_cast<void**>(&m_pAllocator)));
    }

    // A test that has released the allocator itself sets the member to null and skips the release
    // here. Samples are checked after the allocator is gone, since an unused pool is freed with
    // it, and before the base class ends the platform.
    void TearDown() override
    {
        if (m_pAllocator) {
            EXPECT_EQ(0u, m_pAllocator->Release());
        }
        EXPECT_EQ(0, SimLiveObjects("MediaSample"));
        PlatformTest::TearDown();
    }

    // Sets a pool with an alignment of 1 and no prefix, so the size asked for is the size
    // obtained, and commits it, which GetBuffer requires.
    void Configure(LONG cBuffers, LONG cbBuffer)
    {
        ALLOCATOR_PROPERTIES request = {cBuffers, cbBuffer, 1, 0};
        ALLOCATOR_PROPERTIES actual;
        ASSERT_HR(S_OK, m_pAllocator->SetProperties(&request, &actual));
        ASSERT_HR(S_OK, m_pAllocator->Commit());
    }

    // With the default flags the call waits for a free sample, so use it only while one is free,
    // or the test blocks. The caller owns the sample and returns it to the pool by releasing it.
    IMediaSample* Take(DWORD dwFlags = 0)
    {
        IMediaSample* pSample = nullptr;
        EXPECT_HR(S_OK, m_pAllocator->GetBuffer(&pSample, nullptr, nullptr, dwFlags));
        return pSample;
    }

    // The test's one reference, released in TearDown unless a test has cleared it.
    IMemAllocator* m_pAllocator = nullptr;
};

TEST_F(AllocatorTest, PropertiesAreRoundedToTheAlignmentAndFixedWhileInUse)
{
    IMediaSample* pSample = nullptr;
    // A commit needs sizes and GetBuffer needs a commit, so both are refused on a new allocator.
    EXPECT_HR(VFW_E_SIZENOTSET, m_pAllocator->Commit());
    EXPECT_HR(VFW_E_NOT_COMMITTED, m_pAllocator->GetBuffer(&pSample, nullptr, nullptr, 0));

    // An alignment of 3 is not a power of two and is refused. The same request with 16 and a
    // prefix of 8 bytes is accepted.
    ALLOCATOR_PROPERTIES request = {2, 100, 3, 0};
    ALLOCATOR_PROPERTIES actual = {};
    EXPECT_HR(VFW_E_BADALIGN, m_pAllocator->SetProperties(&request, &actual));
    request = {2, 100, 16, 8};
    ASSERT_HR(S_OK, m_pAllocator->SetProperties(&request, &actual));
    EXPECT_EQ(2, actual.cBuffers);
    EXPECT_EQ(104, actual.cbBuffer); // 100 + 8 rounded up to 112, less the prefix
    EXPECT_EQ(8, actual.cbPrefix);

    ASSERT_HR(S_OK, m_pAllocator->Commit());
    EXPECT_HR(VFW_E_ALREADY_COMMITTED, m_pAllocator->SetProperties(&request, &actual));
    pSample = Take();
    ASSERT_NE(nullptr, pSample);
    BYTE* pBuffer = nullptr;
    EXPECT_HR(S_OK, pSample->GetPointer(&pBuffer));
    // The pointer a sample gives is behind its prefix. The alignment applies to the start of the
    // prefix, 8 bytes earlier, so the pointer itself is not a multiple of 16.
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(pBuffer - 8) % 16);
    EXPECT_EQ(104, pSample->GetSize());

    // With a sample still out, the decommit cannot finish. Both samples stay allocated and the
    // properties stay fixed until that one comes back, and its release completes the decommit and
    // frees the pool.
    ASSERT_HR(S_OK, m_pAllocator->Decommit());
    EXPECT_HR(VFW_E_BUFFERS_OUTSTANDING, m_pAllocator->SetProperties(&request, &actual));
    EXPECT_EQ(2, SimLiveObjects("MediaSample"));
    EXPECT_EQ(0u, pSample->Release());
    EXPECT_EQ(0, SimLiveObjects("MediaSample")); // freed once the last one is back
    EXPECT_HR(S_OK, m_pAllocator->SetProperties(&request, &actual));
}

TEST_F(AllocatorTest, GetBufferWaitsForAFreeSampleUnlessToldNotTo)
{
    // One buffer only, so taking it leaves the pool empty and each further request has to wait or
    // be refused.
    Configure(1, 64);
    IMediaSample* pFirst = Take();
    ASSERT_NE(nullptr, pFirst);
    IMediaSample* pNone = nullptr;
    EXPECT_HR(VFW_E_TIMEOUT, m_pAllocator->GetBuffer(&pNone, nullptr, nullptr, AM_GBF_NOWAIT));

    auto waiter = std::async(std::launch::async, [this] {
        IMediaSample* pSample = nullptr;
        HRESULT hr = m_pAllocator->GetBuffer(&pSample, nullptr, nullptr, 0);
        return std::make_pair(hr, pSample);
    });
    // A timeout is the wanted result: the request is still waiting. Releasing the first sample
    // then has to let it through.
    EXPECT_EQ(std::future_status::timeout, waiter.wait_for(kBlockedWindow)) << "GetBuffer did not wait";
    EXPECT_EQ(0u, pFirst->Release());
    ASSERT_EQ(std::future_status::ready, waiter.wait_for(kPatience));
    auto result = waiter.get();
    EXPECT_HR(S_OK, result.first);
    EXPECT_EQ(pFirst, result.second); // the one sample, back in use
    // The pool is empty again, as the sample handed to the first waiter is still held. This
    // request can therefore end only through the decommit, which must wake it with an error and
    // not leave it waiting for a sample.
    auto decommitted = std::async(std::launch::async, [this] {
        IMediaSample* pSample = nullptr;
        return m_pAllocator->GetBuffer(&pSample, nullptr, nullptr, 0);
    });
    EXPECT_EQ(std::future_status::timeout, decommitted.wait_for(kBlockedWindow));
    EXPECT_HR(S_OK, m_pAllocator->Decommit());
    ASSERT_EQ(std::future_status::ready, decommitted.wait_for(kPatience));
    EXPECT_HR(VFW_E_NOT_COMMITTED, decommitted.get());
    // The sample was out during the decommit, and its return here lets the pool be freed before
    // TearDown counts the samples.
    EXPECT_EQ(0u, result.second->Release());
}

TEST_F(AllocatorTest, ASampleOutKeepsItsAllocatorAlive)
{
    Configure(2, 16);
    IMediaSample* pSample = Take();
    ASSERT_NE(nullptr, pSample);
    EXPECT_EQ(1u, m_pAllocator->Release()); // the sample's own hold remains
    // The reference is given up, so TearDown must not release it again. From here only the sample
    // keeps the allocator alive, and its last release ends both.
    m_pAllocator = nullptr;
    EXPECT_EQ(1, SimLiveObjects("MemAllocator"));
    EXPECT_EQ(2u, pSample->AddRef());
    EXPECT_EQ(1u, pSample->Release());
    EXPECT_EQ(0u, pSample->Release());
    EXPECT_EQ(0, SimLiveObjects("MemAllocator"));
}

TEST_F(AllocatorTest, SampleTimesAnswerWhatWasSet)
{
    Configure(1, 16);
    IMediaSample* pSample = Take();
    ASSERT_NE(nullptr, pSample);
    REFERENCE_TIME start = 100, stop = 200;
    // Setting no times leaves the sample without any. Setting only a start makes GetTime answer a
    // stop one unit later, 100 + 1 = 101, with a success code that tells it apart from a stop that
    // was really set.
    const struct {
        REFERENCE_TIME* pStart;
        REFERENCE_TIME* pStop;
        HRESULT hr;
        REFERENCE_TIME stopAnswered;
    } cases[] = {
        {nullptr, nullptr, VFW_E_SAMPLE_TIME_NOT_SET, 0},
        {&start, nullptr, VFW_S_NO_STOP_TIME, 101},
        {&start, &stop, S_OK, 200},
    };
    for (const auto& c : cases) {
        EXPECT_HR(S_OK, pSample->SetTime(c.pStart, c.pStop));
        REFERENCE_TIME gotStart = -1, gotStop = -1;
        EXPECT_HR(c.hr, pSample->GetTime(&gotStart, &gotStop));
        if (SUCCEEDED(c.hr)) {
            EXPECT_EQ(100, gotStart);
            EXPECT_EQ(c.stopAnswered, gotStop);
        }
    }
    LONGLONG mediaStart = 0, mediaStop = 0;
    EXPECT_HR(VFW_E_MEDIA_TIME_NOT_SET, pSample->GetMediaTime(&mediaStart, &mediaStop));
    // The buffer has 16 bytes, so a length of 17 is refused and exactly 16 is allowed.
    EXPECT_HR(VFW_E_BUFFER_OVERFLOW, pSample->SetActualDataLength(17));
    EXPECT_HR(S_OK, pSample->SetActualDataLength(16));
    EXPECT_HR(S_OK, pSample->SetSyncPoint(TRUE));
    EXPECT_HR(S_OK, pSample->SetDiscontinuity(TRUE));
    EXPECT_HR(S_OK, pSample->IsSyncPoint());
    EXPECT_EQ(0u, pSample->Release());

    // Back from the pool, the sample has forgotten its times and flags.
    pSample = Take();
    ASSERT_NE(nullptr, pSample);
    EXPECT_HR(VFW_E_SAMPLE_TIME_NOT_SET, pSample->GetTime(&start, &stop));
    EXPECT_HR(S_FALSE, pSample->IsSyncPoint());
    EXPECT_HR(S_FALSE, pSample->IsDiscontinuity());
    EXPECT_HR(S_FALSE, pSample->IsPreroll());
    EXPECT_EQ(0u, pSample->Release());
}

TEST_F(AllocatorTest, AnAttachedMediaTypeComesBackAsTheCallersCopy)
{
    Configure(1, 16);
    IMediaSample* pSample = Take();
    ASSERT_NE(nullptr, pSample);
    // A non-null dummy, so that null afterwards shows the call cleared it when no type is
    // attached.
    AM_MEDIA_TYPE* pType = reinterpret_cast<AM_MEDIA_TYPE*>(1);
    EXPECT_HR(S_FALSE, pSample->GetMediaType(&pType));
    EXPECT_EQ(nullptr, pType);

    VIDEOINFOHEADER format = {};
    format.bmiHeader.biWidth = 640;
    AM_MEDIA_TYPE type = {};
    type.majortype = MEDIATYPE_Video;
    type.subtype = MEDIASUBTYPE_RGB24;
    type.formattype = FORMAT_VideoInfo;
    type.cbFormat = sizeof(format);
    type.pbFormat = reinterpret_cast<BYTE*>(&format);
    EXPECT_HR(S_OK, pSample->SetMediaType(&type));
    format.bmiHeader.biWidth = 1; // the sample keeps its own copy

    const LONG blocks = SimLiveTaskMemory();
    ASSERT_HR(S_OK, pSample->GetMediaType(&pType));
    ASSERT_NE(nullptr, pType);
    // The answer is two separate blocks, the type and its format. The caller frees both, the
    // format first, because its address is stored in the type.
    EXPECT_EQ(blocks + 2, SimLiveTaskMemory());
    EXPECT_TRUE(pType->subtype == MEDIASUBTYPE_RGB24);
    ASSERT_EQ(sizeof(VIDEOINFOHEADER), pType->cbFormat);
    EXPECT_EQ(640, reinterpret_cast<VIDEOINFOHEADER*>(pType->pbFormat)->bmiHeader.biWidth);
    CoTaskMemFree(pType->pbFormat);
    CoTaskMemFree(pType);
    EXPECT_EQ(blocks, SimLiveTaskMemory());

    // Null detaches the type. It is attached again after this, so that the return to the pool has
    // something to drop.
    EXPECT_HR(S_OK, pSample->SetMediaType(nullptr));
    EXPECT_HR(S_FALSE, pSample->GetMediaType(&pType));
    EXPECT_HR(S_OK, pSample->SetMediaType(&type));
    EXPECT_EQ(0u, pSample->Release());
    pSample = Take();
    ASSERT_NE(nullptr, pSample);
    EXPECT_HR(S_FALSE, pSample->GetMediaType(&pType)); // dropped on the way back to the pool
    EXPECT_EQ(0u, pSample->Release());
}

// --- reference clocks -------------------------------------------------------------

struct ClockEvent {
    // The event resets itself when a wait succeeds, so a true answer from Signalled uses up the
    // signal and a second call would answer false. With the default of 0 ms it looks without
    // waiting.
    HANDLE h = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    ~ClockEvent() { CloseHandle(h); }
    // The clock's methods take events as HEVENT, so the handle is cast for them.
    HEVENT Value() const { return reinterpret_cast<HEVENT>(h); }
    bool Signalled(DWORD ms = 0) const { return WaitForSingleObject(h, ms) == WAIT_OBJECT_0; }
};

TEST_F(PlatformTest, AManualClockFiresAdvisesAsItIsMoved)
{
    IReferenceClock* pClock = SimCreateManualClock(1000);
    ASSERT_NE(nullptr, pClock);
    EXPECT_EQ(1, SimLiveObjects("ReferenceClock"));
    ClockEvent due, passed, cancelled;
    DWORD_PTR cookie = 0, cancelledCookie = 0;
    // A due time of zero and a missing event are both refused, and no advise is made.
    EXPECT_HR(E_INVALIDARG, pClock->AdviseTime(0, 0, due.Value(), &cookie));
    EXPECT_HR(E_INVALIDARG, pClock->AdviseTime(100, 100, 0, &cookie));
    // An advise is due at the sum of its first two arguments. The clock starts at 1000, so this
    // one is due at 1500 + 500 = 2000, the next at 2000 + 0 = 2000, and the last at 400 + 500 =
    // 900, which has already passed.
    ASSERT_HR(S_OK, pClock->AdviseTime(1500, 500, due.Value(), &cookie));
    ASSERT_HR(S_OK, pClock->AdviseTime(2000, 0, cancelled.Value(), &cancelledCookie));
    ASSERT_HR(S_OK, pClock->AdviseTime(400, 500, passed.Value(), &cookie));
    EXPECT_TRUE(passed.Signalled(kPatienceMs)) << "a time already passed fires at once";

    // One unit before both pending advises, so neither may fire yet. One of them is cancelled at
    // this point, which leaves a single event to be set at 2000.
    SimManualClockSet(pClock, 1999);
    EXPECT_FALSE(due.Signalled());
    EXPECT_HR(S_OK, pClock->Unadvise(cancelledCookie));
    EXPECT_HR(S_FALSE, pClock->Unadvise(cancelledCookie));
    SimManualClockSet(pClock, 2000);
    // Looked at without waiting, so moving the clock must have signalled the event by the time the
    // call returns.
    EXPECT_TRUE(due.Signalled());
    EXPECT_FALSE(cancelled.Signalled());
    SimManualClockSet(pClock, 10); // a clock never goes back
    REFERENCE_TIME now = 0;
    EXPECT_HR(S_OK, pClock->GetTime(&now));
    EXPECT_EQ(2000, now);
    // The time has not moved since the last reading, which GetTime reports with S_FALSE while
    // still delivering it. Callers should therefore test for success and not for S_OK.
    EXPECT_HR(S_FALSE, pClock->GetTime(&now));

    HANDLE semaphore = CreateSemaphoreW(nullptr, 0, 100, nullptr);
    ASSERT_NE(nullptr, semaphore);
    ASSERT_HR(S_OK, pClock->AdvisePeriodic(3000, 100, reinterpret_cast<HSEMAPHORE>(semaphore), &cookie));
    SimManualClockSet(pClock, 3250); // 3000, 3100 and 3200 have passed
    // The semaphore's count before this release is the number of times the advise fired, here 3.
    LONG previous = -1;
    EXPECT_TRUE(ReleaseSemaphore(semaphore, 1, &previous));
    EXPECT_EQ(3, previous);
    // A periodic advise does not end by firing, so it is still there to be cancelled.
    EXPECT_HR(S_OK, pClock->Unadvise(cookie));
    EXPECT_TRUE(CloseHandle(semaphore));
    EXPECT_EQ(0u, pClock->Release());
}

// What a clock's cookies are after an advise ends: handed out again to the
// next advise on Windows, never repeated on Wine. Either way the ended
// advise itself is gone: cancelling it again answers S_FALSE, unless its
// cookie now names another advise, which that cancel then ends.
struct CookieCase {
    const char* name;
    // One of the SIM_CLOCK_COOKIES values, which decides whether the cookie of an ended advise is
    // handed out again.
    int nCookies;
    bool bSystemClock; // else a manual clock
};

class ClockCookieTest : public PlatformTest, public ::testing::WithParamInterface<CookieCase> {
protected:
    // The cookie rule is set before the clock is made, so all its advises come under the same
    // rule. The caller owns the clock and must check for null.
    IReferenceClock* NewClock()
    {
        SimSetClockCookies(GetParam().nCookies);
        IReferenceClock* pClock = nullptr;
        if (GetParam().bSystemClock) {
            EXPECT_HR(S_OK, CoCreateInstance(CLSID_SystemClock, nullptr, CLSCTX_INPROC,
                                             IID_IReferenceClock, reinterpret_cast<void**>(&pClock)));
        } else {
            pClock = SimCreateManualClock(1000);
        }
        return pClock;
    }
    bool Reused() const { return GetParam().nCookies == SIM_CLOCK_COOKIES_REUSED; }
};

TEST_P(ClockCookieTest, EndedAdvisesGiveTheirCookiesBackOrNever)
{
    IReferenceClock* pClock = NewClock();
    ASSERT_NE(nullptr, pClock);
    REFERENCE_TIME now = 0;
    ASSERT_TRUE(SUCCEEDED(pClock->GetTime(&now)));
    // The clock counts in units of 100 ns, so this is one hour ahead, and an advise for that time
    // stays pending throughout the test.
    const REFERENCE_TIME farAhead = now + 36000000000LL;
    ClockEvent fired, pending, next, periodic;
    DWORD_PTR firedCookie = 0, pendingCookie = 0, nextCookie = 0, periodicCookie = 0;

    // A time already passed fires at once and ends its advise.
    ASSERT_HR(S_OK, pClock->AdviseTime(now, -1, fired.Value(), &firedCookie));
    ASSERT_TRUE(fired.Signalled(kPatienceMs));
    EXPECT_HR(S_FALSE, pClock->Unadvise(firedCookie)) << "a fired advise is no longer pending";
    ASSERT_HR(S_OK, pClock->AdviseTime(farAhead, 0, pending.Value(), &pendingCookie));
    // Compares two truths: with reuse the cookies must be equal, and with counting they must
    // differ.
    EXPECT_EQ(Reused(), pendingCookie == firedCookie) << "the fired advise's cookie";

    // A cancelled one ends as well.
    EXPECT_HR(S_OK, pClock->Unadvise(pendingCookie));
    ASSERT_HR(S_OK, pClock->AdviseTime(farAhead, 0, next.Value(), &nextCookie));
    EXPECT_EQ(Reused(), nextCookie == pendingCookie) << "the cancelled advise's cookie";
    EXPECT_NE(0u, nextCookie);

    // A periodic advise that fires goes on: its cookie stays its own.
    HANDLE semaphore = CreateSemaphoreW(nullptr, 0, 100, nullptr);
    ASSERT_NE(nullptr, semaphore);
    ASSERT_HR(S_OK, pClock->AdvisePeriodic(now, 1, reinterpret_cast<HSEMAPHORE>(semaphore),
                                           &periodicCookie));
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(semaphore, kPatienceMs));
    DWORD_PTR afterPeriodic = 0;
    // With reuse, the first cookie now belongs to `next` and the periodic advise has another. An
    // advise that fires and goes on must keep that cookie, so this one has to get a third.
    ASSERT_HR(S_OK, pClock->AdviseTime(farAhead, 0, pending.Value(), &afterPeriodic));
    EXPECT_NE(periodicCookie, afterPeriodic);
    EXPECT_HR(S_OK, pClock->Unadvise(periodicCookie));
    EXPECT_HR(S_OK, pClock->Unadvise(afterPeriodic));
    EXPECT_TRUE(CloseHandle(semaphore));

    // A late cancel of the first, fired advise: with cookies reused its
    // cookie names the pending advise that has it now, and ends that one.
    EXPECT_HR(Reused() ? S_OK : S_FALSE, pClock->Unadvise(firedCookie));
    // The outcome mirrors the line above. With reuse, the fired, the pending and the next advise
    // all had the same cookie, so the late cancel has already ended `next` and this answers
    // S_FALSE. With counting, the late cancel found nothing and `next` is still here to cancel.
    EXPECT_HR(Reused() ? S_FALSE : S_OK, pClock->Unadvise(nextCookie));
    EXPECT_FALSE(pending.Signalled());
    EXPECT_FALSE(next.Signalled());
    EXPECT_EQ(0u, pClock->Release());
}

// Both kinds of clock are run under both cookie rules, so they must agree on how advises end.
INSTANTIATE_TEST_SUITE_P(
    Clocks, ClockCookieTest,
    ::testing::Values(CookieCase{"ManualReused", SIM_CLOCK_COOKIES_REUSED, false},
                      CookieCase{"ManualCounted", SIM_CLOCK_COOKIES_COUNTED, false},
                      CookieCase{"SystemReused", SIM_CLOCK_COOKIES_REUSED, true},
                      CookieCase{"SystemCounted", SIM_CLOCK_COOKIES_COUNTED, true}),
    [](const ::testing::TestParamInfo<CookieCase>& info) { return std::string(info.param.name); });

TEST_F(PlatformTest, TheSystemClockRunsInRealTime)
{
    IReferenceClock* pClock = nullptr;
    ASSERT_HR(S_OK, CoCreateInstance(CLSID_SystemClock, nullptr, CLSCTX_INPROC, IID_IReferenceClock,
                                     reinterpret_cast<void**>(&pClock)));
    REFERENCE_TIME first = 0, second = 0;
    EXPECT_TRUE(SUCCEEDED(pClock->GetTime(&first)));
    ClockEvent soon, later;
    DWORD_PTR cookie = 0, laterCookie = 0;
    ASSERT_HR(S_OK, pClock->AdviseTime(first, 200000, soon.Value(), &cookie)); // 20 ms ahead
    ASSERT_HR(S_OK, pClock->AdviseTime(first, 36000000000LL, later.Value(), &laterCookie));
    ASSERT_TRUE(soon.Signalled(kPatienceMs));
    EXPECT_TRUE(SUCCEEDED(pClock->GetTime(&second)));
    // The event was due 200000 units after the first reading, so a clock read after the signal
    // cannot show less than that.
    EXPECT_GE(second - first, 200000);

    HANDLE semaphore = CreateSemaphoreW(nullptr, 0, 10, nullptr);
    // A period of 10000 units is 1 ms. Three waits succeed in turn only if the advise goes on
    // firing.
    ASSERT_HR(S_OK, pClock->AdvisePeriodic(second, 10000, reinterpret_cast<HSEMAPHORE>(semaphore), &cookie));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(semaphore, kPatienceMs));
    }
    EXPECT_HR(S_OK, pClock->Unadvise(cookie));
    // This one is due an hour after the first reading, so the shorter advises must not have set
    // it.
    EXPECT_FALSE(later.Signalled());
    EXPECT_TRUE(CloseHandle(semaphore));
    EXPECT_EQ(0u, pClock->Release()); // ends the worker with an advise still pending
}

// --- Win32 objects -----------------------------------------------------------------

DWORD WINAPI WaitThenReport(LPVOID pParameter)
{
    // The first handle is the one to wait for and the second the one to set. The exit codes differ
    // for a timeout (1) and a failed signal (2), and the wait is bounded so that the thread ends
    // even if the test does not release it.
    HANDLE* pHandles = static_cast<HANDLE*>(pParameter);
    if (WaitForSingleObject(pHandles[0], kPatienceMs) != WAIT_OBJECT_0) {
        return 1;
    }
    return SetEvent(pHandles[1]) ? 0 : 2;
}

TEST_F(PlatformTest, ThreadHandlesAreSignalledWhenTheirThreadReturns)
{
    const LONG handles = SimLiveHandles();
    // The first event is reset by hand and the second by a successful wait, a difference the
    // checks at the end rely on.
    HANDLE events[2] = {CreateEventW(nullptr, TRUE, FALSE, nullptr), CreateEventW(nullptr, FALSE, FALSE, nullptr)};
    DWORD threadId = 0;
    HANDLE thread = CreateThread(nullptr, 0, WaitThenReport, events, 0, &threadId);
    ASSERT_NE(nullptr, thread);
    EXPECT_NE(0u, threadId);
    EXPECT_NE(GetCurrentThreadId(), threadId);
    // Two events and one thread make three new handles.
    EXPECT_EQ(handles + 3, SimLiveHandles());
    EXPECT_EQ(1, SimLiveThreads());

    HANDLE waits[2] = {thread, events[1]};
    EXPECT_EQ(WAIT_TIMEOUT, WaitForMultipleObjects(2, waits, FALSE, 20));
    EXPECT_TRUE(SetEvent(events[0]));
    // Waiting for all needs both the ended thread and its report. Success takes the auto-reset
    // event's signal, so the single wait on it below times out, while the thread and the
    // manual-reset event stay signalled.
    EXPECT_EQ(WAIT_OBJECT_0, WaitForMultipleObjects(2, waits, TRUE, kPatienceMs));
    EXPECT_EQ(0, SimLiveThreads());
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, 0)); // stays signalled
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(events[1], 0)); // auto reset
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(events[0], 0)); // manual reset
    EXPECT_TRUE(ResetEvent(events[0]));
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(events[0], 0));

    for (HANDLE handle : {thread, events[0], events[1]}) {
        EXPECT_TRUE(CloseHandle(handle));
    }
    // The handle was closed by the loop, so closing it again and waiting on it must both fail.
    EXPECT_FALSE(CloseHandle(thread));
    EXPECT_EQ(WAIT_FAILED, WaitForSingleObject(thread, 0));
    EXPECT_EQ(handles, SimLiveHandles());
}

// Until one more thread than `lBefore` is blocked in a wait.
bool WaitUntilBlocked(LONG lBefore)
{
    // Sleeps 1 ms between looks, so it gives up after roughly kPatienceMs or somewhat later. Waits
    // that were already blocked are in `lBefore` and do not count as the new one.
    for (DWORD dwWaited = 0; dwWaited < kPatienceMs; ++dwWaited) {
        if (SimBlockedWaits() > lBefore) {
            return true;
        }
        Sleep(1);
    }
    return false;
}

// Waits of the process are woken only by their own objects.
TEST_F(PlatformTest, OnlyTheSignalledObjectsWaitersWake)
{
    HANDLE hWaited = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    HANDLE hOther = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    HANDLE hManual = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE hSemaphore = CreateSemaphoreW(nullptr, 0, 1000, nullptr);
    const LONG lBlocked = SimBlockedWaits();
    std::thread waiter([&] { EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(hWaited, kPatienceMs)); });
    // The waiter must be asleep before the wake-up counter is read, or its own way into the wait
    // could blur the comparison.
    ASSERT_TRUE(WaitUntilBlocked(lBlocked));
    const LONGLONG llBefore = SimWaitWakeups();
    // Each round signals three objects nobody waits for. If signals woke all waiters to look for
    // themselves, the counter would rise with every round.
    for (int i = 0; i < 200; ++i) {
        SetEvent(hOther);
        ResetEvent(hOther);
        SetEvent(hManual); // after the first, already signalled
        ReleaseSemaphore(hSemaphore, 1, nullptr);
    }
    EXPECT_EQ(llBefore, SimWaitWakeups()) << "signals of other objects woke the waiter";
    EXPECT_TRUE(SetEvent(hWaited));
    waiter.join();
    EXPECT_LE(SimWaitWakeups() - llBefore, 1);

    // Setting an event already set wakes nobody new: a waiter for both it
    // and another object stays asleep.
    HANDLE ahBoth[2] = {hManual, hWaited};
    std::thread both([&] { EXPECT_EQ(WAIT_OBJECT_0, WaitForMultipleObjects(2, ahBoth, TRUE, kPatienceMs)); });
    // The first waiter has been joined, so the earlier count of blocked waits still holds as the
    // base. hManual stayed set from the first loop and the first waiter used up hWaited, so this
    // wait depends on hWaited alone.
    ASSERT_TRUE(WaitUntilBlocked(lBlocked));
    const LONGLONG llAsleep = SimWaitWakeups();
    for (int i = 0; i < 200; ++i) {
        SetEvent(hManual);
    }
    EXPECT_EQ(llAsleep, SimWaitWakeups());
    EXPECT_TRUE(SetEvent(hWaited));
    both.join();
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(hWaited, 0)) << "the wait for all took the auto-reset event";
    for (HANDLE handle : {hWaited, hOther, hManual, hSemaphore}) {
        EXPECT_TRUE(CloseHandle(handle));
    }
}

// --- the loader lock ------------------------------------------------------------

IGraphBuilder* g_pGraphToRelease = nullptr;
// A handle the entry point waits on at detach, or null for none. It is global, like the graph
// above, because an entry point has a fixed signature that leaves no room for a test's own data.
HANDLE g_hThreadToAwait = nullptr;

// Does what the two globals ask for. The graph is cleared once released, so later calls do not
// release it again. The thread handle is kept, as the test calls this twice with the same one, and
// the 10 ms limit lets the wait return while the thread still runs.
BOOL WINAPI ReleaseAtDetach(HINSTANCE, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_DETACH && g_pGraphToRelease) {
        g_pGraphToRelease->Release();
        g_pGraphToRelease = nullptr;
    }
    if (reason == DLL_PROCESS_DETACH && g_hThreadToAwait) {
        WaitForSingleObject(g_hThreadToAwait, 10);
    }
    return TRUE;
}

// Ends once the event is set, or after the patience runs out, and returns the result of the wait
// as its exit code.
DWORD WINAPI EndWhenSet(LPVOID pParameter)
{
    return WaitForSingleObject(static_cast<HANDLE>(pParameter), kPatienceMs);
}

// What hangs the platform inside its loader lock is reported, then done,
// so that a test fails instead of hanging.
TEST_F(PlatformTest, TheLoaderLockReportsWhatWouldHangThePlatform)
{
    const LONG lFaults = SimLoaderLockFaults();
    ASSERT_HR(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC, IID_IGraphBuilder,
                                     reinterpret_cast<void**>(&g_pGraphToRelease)));
    SimClearRecord();
    // The release must be reported as a fault and still be carried out, hence the check that no
    // graph is left.
    EXPECT_TRUE(SimCallEntryPoint(ReleaseAtDetach, DLL_PROCESS_DETACH));
    EXPECT_EQ(lFaults + 1, SimLoaderLockFaults());
    EXPECT_NE(std::string::npos, PlatformRecord().find("loader lock fault: a graph manager released"));
    EXPECT_EQ(0, SimLiveObjects("FilterGraph"));

    // Outside the loader lock the same release is fine.
    IGraphBuilder* pGraph = nullptr;
    ASSERT_HR(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC, IID_IGraphBuilder,
                                     reinterpret_cast<void**>(&pGraph)));
    EXPECT_EQ(0u, pGraph->Release());
    EXPECT_EQ(lFaults + 1, SimLoaderLockFaults());

    // A wait for a thread that has not ended; one that has is no fault.
    HANDLE hEnd = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    g_hThreadToAwait = CreateThread(nullptr, 0, EndWhenSet, hEnd, 0, nullptr);
    ASSERT_NE(nullptr, g_hThreadToAwait);
    // The event is not set yet, so the thread is still running and the wait inside the entry point
    // counts as the second fault. After the thread has ended, the same call leaves the count at
    // two.
    EXPECT_TRUE(SimCallEntryPoint(ReleaseAtDetach, DLL_PROCESS_DETACH));
    EXPECT_EQ(lFaults + 2, SimLoaderLockFaults());
    EXPECT_TRUE(SetEvent(hEnd));
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(g_hThreadToAwait, kPatienceMs));
    EXPECT_TRUE(SimCallEntryPoint(ReleaseAtDetach, DLL_PROCESS_DETACH));
    EXPECT_EQ(lFaults + 2, SimLoaderLockFaults());
    EXPECT_TRUE(CloseHandle(g_hThreadToAwait));
    g_hThreadToAwait = nullptr;
    EXPECT_TRUE(CloseHandle(hEnd));
    // Both faults were caused on purpose, so the baseline is raised by the same number.
    ExpectLoaderLockFaults(2);
}

struct EndingThread {
    HANDLE hGo = CreateEventW(nullptr, TRUE, FALSE, nullptr);       // its function returns once set
    HANDLE hReturning = CreateEventW(nullptr, TRUE, FALSE, nullptr); // set as it returns
    // Set by the test after the structure exists, because the thread receives the structure's
    // address as its parameter.
    HANDLE hThread = nullptr;
    DWORD dwInside = 0; // its handle inside the entry point, once it has returned
};
// Set only while the entry point that uses it is being called. With null, that entry point does
// nothing.
EndingThread* g_pEndingThread = nullptr;

// Reports just before it returns, so whoever waits for hReturning knows that only the end of the
// thread itself is left.
DWORD WINAPI ReturnWhenGo(LPVOID pParameter)
{
    EndingThread* pThread = static_cast<EndingThread*>(pParameter);
    WaitForSingleObject(pThread->hGo, kPatienceMs);
    SetEvent(pThread->hReturning);
    return 0;
}

// Runs inside the loader lock. It lets the thread go, waits until its function is about to return,
// and then looks at the thread's handle without waiting. The answer is kept for the test to judge
// once the lock is free.
BOOL WINAPI LetAThreadReturnAtDetach(HINSTANCE, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_DETACH && g_pEndingThread) {
        SetEvent(g_pEndingThread->hGo);
        WaitForSingleObject(g_pEndingThread->hReturning, kPatienceMs);
        g_pEndingThread->dwInside = WaitForSingleObject(g_pEndingThread->hThread, 0);
    }
    return TRUE;
}

// A thread's exit runs the detach notifications inside the loader lock: a
// thread whose function returns while another thread is inside an entry
// point has not ended until that entry point returns.
TEST_F(PlatformTest, AThreadEndsOnlyOnceTheLoaderLockIsFree)
{
    // Lives on this test's stack while the thread uses it, so the thread must have ended before
    // the test returns. The wait further down sees to that.
    EndingThread thread;
    thread.hThread = CreateThread(nullptr, 0, ReturnWhenGo, &thread, 0, nullptr);
    ASSERT_NE(nullptr, thread.hThread);
    g_pEndingThread = &thread;
    EXPECT_TRUE(SimCallEntryPoint(LetAThreadReturnAtDetach, DLL_PROCESS_DETACH));
    g_pEndingThread = nullptr;
    EXPECT_EQ(WAIT_TIMEOUT, thread.dwInside) << "the thread ended inside the loader lock";
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread.hThread, kPatienceMs));
    for (HANDLE h : {thread.hThread, thread.hGo, thread.hReturning}) {
        EXPECT_TRUE(CloseHandle(h));
    }
}

struct PoolCall {
    HANDLE hEntered; // set as the callback starts
    HANDLE hRelease; // the callback returns once this is set
    // Counts how often the callback has started.
    LONG calls;
    // Becomes 1 as the callback's last step, so it tells a finished call from one that has only
    // started.
    LONG done;
};

// Runs on a thread of the pool and stays inside until the test sets hRelease. That wait has no
// limit, so a test that lets the callback start must also release it.
void CALLBACK OnPoolWait(PVOID pContext, BOOLEAN timedOut)
{
    PoolCall* pCall = static_cast<PoolCall*>(pContext);
    EXPECT_FALSE(timedOut);
    InterlockedIncrement(&pCall->calls);
    SetEvent(pCall->hEntered);
    WaitForSingleObject(pCall->hRelease, INFINITE);
    InterlockedExchange(&pCall->done, 1);
}

TEST_F(PlatformTest, APoolWaitCallsBackOnceAndUnregisteringWaitsForTheCall)
{
    const LONG handles = SimLiveHandles();
    HANDLE hObject = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    PoolCall call{CreateEventW(nullptr, TRUE, FALSE, nullptr),
                  CreateEventW(nullptr, TRUE, FALSE, nullptr), 0, 0};
    HANDLE hWait = nullptr;
    ASSERT_TRUE(RegisterWaitForSingleObject(&hWait, hObject, OnPoolWait, &call, INFINITE,
                                            WT_EXECUTEONLYONCE));
    // Nothing has signalled the object yet, so the callback must not have started.
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(call.hEntered, 20));
    ASSERT_TRUE(SetEvent(hObject));
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(call.hEntered, kPatienceMs));
    EXPECT_EQ(0, SimLiveThreads()) << "the pool's threads are not the process's";

    // The unregistering below blocks this thread, so another thread has to release the callback.
    // The 50 ms give the unregistering time to begin while the callback is still inside.
    std::thread releaser([&] {
        Sleep(50);
        SetEvent(call.hRelease);
    });
    // INVALID_HANDLE_VALUE asks the call to wait for a running callback before it returns, so
    // `call` and its events can be given up afterwards.
    ASSERT_TRUE(UnregisterWaitEx(hWait, INVALID_HANDLE_VALUE));
    EXPECT_EQ(1, call.done) << "unregistering returned while the callback ran";
    releaser.join();
    // The wait is gone, so a new signal must not bring a second call.
    SetEvent(hObject);
    EXPECT_EQ(1, call.calls);
    for (HANDLE handle : {hObject, call.hEntered, call.hRelease}) {
        EXPECT_TRUE(CloseHandle(handle));
    }
    // The registration's own handle must be gone too, since the count is back at its start value.
    EXPECT_EQ(handles, SimLiveHandles());
}

TEST_F(PlatformTest, CriticalSectionsAreReentrantAndExclusive)
{
    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    EnterCriticalSection(&cs);
    // The owner enters a second time without waiting, and it takes two leaves to free the section.
    // Trying from another thread shows both states, refused while it is owned and granted
    // afterwards.
    EXPECT_TRUE(TryEnterCriticalSection(&cs));
    std::thread([&cs] { EXPECT_FALSE(TryEnterCriticalSection(&cs)); }).join();
    LeaveCriticalSection(&cs);
    LeaveCriticalSection(&cs);
    std::thread([&cs] {
        EXPECT_TRUE(TryEnterCriticalSection(&cs));
        LeaveCriticalSection(&cs);
    }).join();
    DeleteCriticalSection(&cs);

    const DWORD own = GetCurrentThreadId();
    EXPECT_NE(0u, own);
    EXPECT_EQ(own, GetCurrentThreadId());
    LONG value = 5;
    // Increment and decrement return the new value, 6 and then 5, while exchange returns the old
    // one, 5, and leaves 9 behind.
    EXPECT_EQ(6, InterlockedIncrement(&value));
    EXPECT_EQ(5, InterlockedDecrement(&value));
    EXPECT_EQ(5, InterlockedExchange(&value, 9));
    EXPECT_EQ(9, value);
}

} // namespace
