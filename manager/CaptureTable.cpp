// The capture table half of CaptureManager: one slot per device position,
// each empty or holding one reference on a CaptureChannel.
#include <new>

#include "channel/CaptureChannel.h"
#include "manager/CaptureManager.h"

CaptureChannel* CaptureManager::Channel(LONG index) const
{
    return IsSlot(index) ? m_apChannels[index] : nullptr;
}

bool CaptureManager::IsCalledFromOwnCallback(LONG index) const
{
    CaptureChannel* pChannel = Channel(index);
    return pChannel && pChannel->IsDeliveringOnThisThread();
}

void CaptureManager::TakeDown(LONG index)
{
    CaptureChannel* pChannel = m_apChannels[index];
    if (!pChannel) {
        return;
    }
    pChannel->TearDown();
    pChannel->Release();
    m_apChannels[index] = nullptr;
}

HRESULT CaptureManager::CreateCapture(LONG index, LONG tag, FrameCallback callback, LONG context)
{
    if (!IsSlot(index) || IsCalledFromOwnCallback(index)) {
        return E_FAIL;
    }
    if (GetCaptureCount() == 0) {
        return E_FAIL;
    }
    TakeDown(index);

    HRESULT hr = S_OK;
    CaptureChannel* pChannel = new (std::nothrow) CaptureChannel(&hr);
    if (!pChannel) {
        return E_FAIL;
    }
    // Discarding an unusable channel through its reference count destroys it.
    pChannel->AddRef();
    if (FAILED(hr)) {
        pChannel->Release();
        return E_FAIL;
    }
    m_apChannels[index] = pChannel;

    IMoniker* pMoniker = GetDeviceMoniker(index);
    if (!pMoniker) {
        return S_OK;
    }
    pChannel->AttachDevice(pMoniker, callback, context, index + 1, tag);
    pMoniker->Release();
    return S_OK;
}

void CaptureManager::StartCapture(LONG index)
{
    if (CaptureChannel* pChannel = Channel(index)) {
        pChannel->RunGraph();
    }
}

void CaptureManager::StopCapture(LONG index)
{
    if (IsCalledFromOwnCallback(index)) {
        return;
    }
    if (CaptureChannel* pChannel = Channel(index)) {
        pChannel->StopGraph();
    }
}

void CaptureManager::ClearCapture(LONG index)
{
    if (!IsSlot(index) || IsCalledFromOwnCallback(index)) {
        return;
    }
    TakeDown(index);
}

void CaptureManager::AbandonCaptures()
{
    for (LONG index = 0; index < CAPTURE_SLOTS; index++) {
        CaptureChannel* pChannel = m_apChannels[index];
        if (pChannel) {
            pChannel->Abandon();
            pChannel->Release();
            m_apChannels[index] = nullptr;
        }
    }
}
