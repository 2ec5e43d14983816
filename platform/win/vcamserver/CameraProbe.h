// The counters the cameras of each class keep, read by tests through the
// exported VirtualCameraProbe (VirtualCameraProbe.h).
#pragma once

#include "CameraClasses.h"

// The class's counters, shared by all its filters in the process; null for
// a class beyond the table.
VirtualCameraStats* CameraStatsOf(const CameraClass* pClass);
