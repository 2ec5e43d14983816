// The capture table half of CaptureManager: one slot per device position,
// each empty or holding one reference on a CaptureChannel.
#include <new>

#include "channel/CaptureChannel.h"
#include "manager/CaptureManager.h"

CaptureChannel* CaptureManager::Channel(LONG index)
{
    if (!IsSlot(index)) {
        return nullptr;
    }
    CAutoLock lockTable(&m_csTable);
    return m_apChannels[index];
}

void CaptureManager::TakeDown(LONG index)
{
    CaptureChannel* pChannel = Channel(index);
    if (!pChannel) {
        return;
    }
    // Outside m_csTable: stopping waits for a callback in progress, which
    // may be reading the table and still finds its capture there.
    pChannel->TearDown();
    {
        CAutoLock lockTable(&m_csTable);
        m_apChannels[index] = nullptr;
    }
    pChannel->Release();
}

CaptureChannel* CaptureManager::NewChannel()
{
    HRESULT hr = S_OK;
    CaptureChannel* pChannel = new (std::nothrow) CaptureChannel(&hr);
    if (!pChannel) {
        return nullptr;
    }
    // Discarding an unusable channel through its reference count destroys it.
    pChannel->AddRef();
    if (FAILED(hr)) {
        pChannel->Release();
        return nullptr;
    }
    return pChannel;
}

void CaptureManager::PlaceChannel(LONG index, CaptureChannel* pChannel)
{
    // The earlier capture lets go of its device before the new one binds it.
    TakeDown(index);
    CAutoLock lockTable(&m_csTable);
    m_apChannels[index] = pChannel;
}

HRESULT CaptureManager::CreateCapture(LONG index, LONG tag, FrameCallback callback, LONG context)
{
    if (!IsSlot(index) || CaptureChannel::IsInCallback()) {
        return E_FAIL;
    }
    CAutoLock lockSlot(&m_acsSlots[index]);
    if (GetCaptureCount() == 0) {
        return E_FAIL;
    }

    // The new channel is built before the slot's capture is taken down, so
    // that a create that fails leaves the slot as it was.
    CaptureChannel* pChannel = NewChannel();
    if (!pChannel) {
        return E_FAIL;
    }
    PlaceChannel(index, pChannel);

    IMoniker* pMoniker = GetDeviceMoniker(index);
    if (!pMoniker) {
        return S_OK;
    }
    pChannel->KeepDeviceIdentity(IdentityOf(pMoniker));
    pChannel->AttachDevice(pMoniker, callback, context, index + 1, tag);
    pMoniker->Release();
    return S_OK;
}

void CaptureManager::StartCapture(LONG index)
{
    if (!IsSlot(index) || CaptureChannel::IsInCallback()) {
        return;
    }
    CAutoLock lockSlot(&m_acsSlots[index]);
    if (CaptureChannel* pChannel = Channel(index)) {
        pChannel->RunGraph();
    }
}

void CaptureManager::StopCapture(LONG index)
{
    if (!IsSlot(index) || CaptureChannel::IsInCallback()) {
        return;
    }
    CAutoLock lockSlot(&m_acsSlots[index]);
    if (CaptureChannel* pChannel = Channel(index)) {
        pChannel->StopGraph();
    }
}

void CaptureManager::ClearCapture(LONG index)
{
    if (!IsSlot(index) || CaptureChannel::IsInCallback()) {
        return;
    }
    CAutoLock lockSlot(&m_acsSlots[index]);
    TakeDown(index);
}

void CaptureManager::AbandonCaptures()
{
    for (LONG index = 0; index < CAPTURE_SLOTS; index++) {
        CAutoLock lockSlot(&m_acsSlots[index]);
        CaptureChannel* pChannel = Channel(index);
        if (!pChannel) {
            continue;
        }
        // Stopped before the slot is emptied, as in TakeDown: a callback in
        // progress still finds its capture.
        pChannel->Abandon();
        {
            CAutoLock lockTable(&m_csTable);
            m_apChannels[index] = nullptr;
        }
        pChannel->Release();
    }
}
