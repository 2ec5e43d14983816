// The memory allocator: a fixed pool of samples over one block of memory,
// lent out by GetBuffer and returned by each sample's last Release.
#include <condition_variable>
#include <cstdlib>
#include <mutex>

#include "com/ClassRegistry.h"
#include "com/LiveObject.h"
#include "sample/MediaSample.h"

namespace sim {
namespace {

// Beyond this a pool is refused as out of memory rather than attempted.
const LONGLONG kMaxPoolBytes = 1LL << 30;

bool IsPowerOfTwo(LONG lValue)
{
    return lValue > 0 && (lValue & (lValue - 1)) == 0;
}

class CMemAllocator : public IMemAllocator, public CComObjectBase {
public:
    CMemAllocator() : CComObjectBase("MemAllocator") {}

    SIM_IUNKNOWN_REFCOUNT

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv) {
            return E_POINTER;
        }
        if (riid == IID_IUnknown || riid == IID_IMemAllocator) {
            *ppv = static_cast<IMemAllocator*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }

    // Each buffer's size plus prefix is rounded up to the alignment.
    STDMETHODIMP SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) override
    {
        if (!request || !actual) {
            return E_POINTER;
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_bCommitted) {
            return VFW_E_ALREADY_COMMITTED;
        }
        if (m_nFree != m_samples.size()) {
            return VFW_E_BUFFERS_OUTSTANDING;
        }
        if (!IsPowerOfTwo(request->cbAlign)) {
            return VFW_E_BADALIGN;
        }
        if (request->cbPrefix < 0) {
            return E_INVALIDARG;
        }
        LONGLONG llSize = LONGLONG(request->cbBuffer) + request->cbPrefix;
        LONGLONG llRemainder = llSize % request->cbAlign;
        if (llRemainder > 0) {
            llSize += request->cbAlign - llRemainder;
        }
        if (llSize - request->cbPrefix > 0x7FFFFFFF) {
            return E_INVALIDARG;
        }
        m_props = *request;
        m_props.cbBuffer = static_cast<LONG>(llSize - request->cbPrefix);
        m_bSizeSet = true;
        *actual = m_props;
        return S_OK;
    }

    STDMETHODIMP GetProperties(ALLOCATOR_PROPERTIES* props) override
    {
        if (!props) {
            return E_POINTER;
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        *props = m_props;
        return S_OK;
    }

    STDMETHODIMP Commit() override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_bCommitted) {
            return S_OK;
        }
        if (!m_bSizeSet || m_props.cBuffers <= 0 || m_props.cbBuffer <= 0) {
            return VFW_E_SIZENOTSET;
        }
        // Samples still out from before the last decommit keep their pool.
        if (m_samples.empty()) {
            HRESULT hr = AllocatePool();
            if (FAILED(hr)) {
                return hr;
            }
        }
        m_bCommitted = true;
        return S_OK;
    }

    // The pool is freed once every sample is back; waiting GetBuffer calls
    // give up at once.
    STDMETHODIMP Decommit() override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_bCommitted) {
            return S_OK;
        }
        m_bCommitted = false;
        if (m_nFree == m_samples.size()) {
            FreePool();
        }
        m_sampleFreed.notify_all();
        return S_OK;
    }

    // The times are the caller's hint for scheduling; a pool has no use for them.
    STDMETHODIMP GetBuffer(IMediaSample** sample, REFERENCE_TIME*, REFERENCE_TIME*, DWORD flags) override
    {
        if (!sample) {
            return E_POINTER;
        }
        *sample = nullptr;
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            if (!m_bCommitted) {
                return VFW_E_NOT_COMMITTED;
            }
            if (m_nFree > 0) {
                break;
            }
            if (flags & AM_GBF_NOWAIT) {
                return VFW_E_TIMEOUT;
            }
            // Every sample is out: wait until one comes back or the pool is decommitted.
            m_sampleFreed.wait(lock);
        }
        CMediaSample* pSample = m_samples[--m_nFree].get();
        pSample->Lend();
        *sample = pSample;
        return S_OK;
    }

    // Called by a sample's last Release.
    STDMETHODIMP ReleaseBuffer(IMediaSample* sample) override
    {
        if (!sample) {
            return E_POINTER;
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            size_t nIndex = IndexOfLent(sample);
            if (nIndex == m_samples.size()) {
                return E_INVALIDARG;
            }
            m_samples[nIndex]->ForgetState();
            // The free samples are kept at the front of the pool.
            std::swap(m_samples[nIndex], m_samples[m_nFree]);
            ++m_nFree;
            if (!m_bCommitted && m_nFree == m_samples.size()) {
                FreePool();
            }
            m_sampleFreed.notify_one();
        }
        // The reference the sample held; this may destroy the allocator.
        ReleaseObject();
        return S_OK;
    }

private:
    ~CMemAllocator() override { FreePool(); }

    // With m_mutex held.
    HRESULT AllocatePool()
    {
        LONGLONG llStride = LONGLONG(m_props.cbBuffer) + m_props.cbPrefix;
        LONGLONG llTotal = llStride * m_props.cBuffers;
        if (llTotal > kMaxPoolBytes) {
            return E_OUTOFMEMORY;
        }
        size_t nAlign = m_props.cbAlign < LONG(sizeof(void*)) ? sizeof(void*) : size_t(m_props.cbAlign);
        void* pBlock = nullptr;
        if (posix_memalign(&pBlock, nAlign, static_cast<size_t>(llTotal)) != 0) {
            return E_OUTOFMEMORY;
        }
        m_pBlock = static_cast<BYTE*>(pBlock);
        for (LONG i = 0; i < m_props.cBuffers; ++i) {
            BYTE* pBuffer = m_pBlock + i * llStride + m_props.cbPrefix;
            m_samples.push_back(std::make_unique<CMediaSample>(this, pBuffer, m_props.cbBuffer));
        }
        m_nFree = m_samples.size();
        return S_OK;
    }

    // With m_mutex held, or from the destructor.
    void FreePool()
    {
        m_samples.clear();
        m_nFree = 0;
        free(m_pBlock);
        m_pBlock = nullptr;
    }

    // With m_mutex held; the pool's size when `sample` is not lent out from it.
    size_t IndexOfLent(IMediaSample* sample) const
    {
        for (size_t i = m_nFree; i < m_samples.size(); ++i) {
            if (static_cast<IMediaSample*>(m_samples[i].get()) == sample) {
                return i;
            }
        }
        return m_samples.size();
    }

    std::mutex m_mutex; // guards everything below
    std::condition_variable m_sampleFreed;
    ALLOCATOR_PROPERTIES m_props = {0, 0, 0, 0};
    bool m_bSizeSet = false;
    bool m_bCommitted = false;
    BYTE* m_pBlock = nullptr;
    std::vector<std::unique_ptr<CMediaSample>> m_samples; // free ones first
    size_t m_nFree = 0;
};

HRESULT CreateMemAllocator(IUnknown*, REFIID riid, void** ppv)
{
    return QueryNewObject(new (std::nothrow) CMemAllocator, riid, ppv);
}

const ClassRegistrar s_registrar(CLSID_MemoryAllocator, "MemoryAllocator", CreateMemAllocator);

} // namespace
} // namespace sim
