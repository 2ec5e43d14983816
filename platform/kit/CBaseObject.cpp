/*
 * Counts live objects with interlocked operations, so threads may create and destroy them
 * concurrently.
 */
#include "CBaseObject.h"

LONG volatile CBaseObject::m_cObjects = 0;

CBaseObject::CBaseObject(LPCTSTR)
{
    InterlockedIncrement(&m_cObjects);
}

CBaseObject::~CBaseObject()
{
    InterlockedDecrement(&m_cObjects);
}

LONG CBaseObject::ObjectsActive()
{
    return m_cObjects;
}
