// The smart tee.
#include "graph/SmartTee.h"

#include <atomic>
#include <initializer_list>
#include <new>

#include "com/ClassRegistry.h"
#include "graph/SmartTeeInputPin.h"
#include "graph/SmartTeeOutputPin.h"
#include "simctl.h"

namespace sim {
namespace {

// Fans each sample and stream call from the input pin out to whichever outputs are connected. The
// input pin calls DeliverSample and DeliverEndOfStream holding m_csReceive, but flushes and new
// segments without it. Only a sample's capture result travels back upstream; the other calls
// answer S_OK whatever the outputs return.
const ClassRegistrar s_registrar(CLSID_SmartTee, "SmartTee", CSmartTee::Create);

std::atomic<int> g_nPreview{SIM_TEE_PREVIEW_DROPS};

} // namespace

HRESULT CSmartTee::Create(IUnknown*, REFIID riid, void** ppv)
{
    return CreateKitObject<CSmartTee>(riid, ppv);
}

// Copies the process-wide preview setting into a const member, so a later SimSetSmartTeePreview
// leaves this tee unchanged. The three pins share the filter lock and report their own failures
// through the same phr.
CSmartTee::CSmartTee(HRESULT* phr)
    : CBaseFilter("Smart Tee", nullptr, &m_csFilter, CLSID_SmartTee, phr),
      m_liveObject("SmartTee"), m_bPreviewWaits(g_nPreview == SIM_TEE_PREVIEW_WAITS),
      m_pInput(nullptr), m_pCapture(nullptr), m_pPreview(nullptr)
{
    m_pInput = new (std::nothrow) CSmartTeeInputPin(this, &m_csFilter, phr);
    m_pCapture = new (std::nothrow) CSmartTeeOutputPin(this, &m_csFilter, phr, L"Capture", false);
    m_pPreview = new (std::nothrow) CSmartTeeOutputPin(this, &m_csFilter, phr, L"Preview", true);
    if (!m_pInput || !m_pCapture || !m_pPreview) {
        *phr = E_OUTOFMEMORY;
    }
}

CSmartTee::~CSmartTee()
{
    // Any of these may be null after a failed allocation in the constructor; deleting null does
    // nothing.
    delete m_pInput;
    delete m_pCapture;
    delete m_pPreview;
}

int CSmartTee::GetPinCount()
{
    return 3;
}

CBasePin* CSmartTee::GetPin(int n)
{
    // Positions must stay in step with GetPinCount: 0 to 2 are pins, 3 and above or negative give
    // null.
    switch (n) {
    case 0:
        return m_pInput;
    case 1:
        return m_pCapture;
    case 2:
        return m_pPreview;
    default:
        return nullptr;
    }
}

HRESULT CSmartTee::DeliverSample(IMediaSample* pSample)
{
    // Stays S_OK when capture is unconnected, so a preview failing with VFW_E_BUFFER_OVERFLOW
    // still does not stop the upstream.
    HRESULT hr = S_OK;
    if (m_pCapture->IsConnected()) {
        hr = m_pCapture->DeliverFromInput(pSample);
    }
    if (m_pPreview->IsConnected()) {
        // A preview that cannot keep up loses frames, never the capture stream.
        m_pPreview->DeliverFromInput(pSample);
    }
    return hr;
}

HRESULT CSmartTee::DeliverEndOfStream()
{
    for (CSmartTeeOutputPin* pPin : {m_pCapture, m_pPreview}) {
        if (pPin->IsConnected()) {
            pPin->DeliverEndOfStream();
        }
    }
    return S_OK;
}

HRESULT CSmartTee::DeliverBeginFlush()
{
    // Runs without m_csReceive, so a flush can get through while a delivery holding that lock is
    // blocked downstream.
    for (CSmartTeeOutputPin* pPin : {m_pCapture, m_pPreview}) {
        if (pPin->IsConnected()) {
            pPin->DeliverBeginFlush();
        }
    }
    return S_OK;
}

HRESULT CSmartTee::DeliverEndFlush()
{
    for (CSmartTeeOutputPin* pPin : {m_pCapture, m_pPreview}) {
        if (pPin->IsConnected()) {
            pPin->DeliverEndFlush();
        }
    }
    return S_OK;
}

HRESULT CSmartTee::DeliverNewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate)
{
    for (CSmartTeeOutputPin* pPin : {m_pCapture, m_pPreview}) {
        if (pPin->IsConnected()) {
            pPin->DeliverNewSegment(tStart, tStop, dRate);
        }
    }
    return S_OK;
}

} // namespace sim

SIMAPI void SimSetSmartTeePreview(int behaviour)
{
    // Any value other than SIM_TEE_PREVIEW_WAITS selects dropping.
    sim::g_nPreview = behaviour == SIM_TEE_PREVIEW_WAITS ? SIM_TEE_PREVIEW_WAITS : SIM_TEE_PREVIEW_DROPS;
}
