// The media types behind a VirtualCameraFormat: what the camera offers for
// it, the image size of its frames, and which offered format a proposed
// type asks for.
#pragma once

#include "VirtualCameraConfig.h"

// Frame times the camera takes, in 100 ns units: 120 to 0.1 frames per second.
const REFERENCE_TIME kVirtualCameraMinFrameInterval = 83333;
const REFERENCE_TIME kVirtualCameraMaxFrameInterval = 100000000;
// The frame time used for pacing when a format gives none.
const REFERENCE_TIME kVirtualCameraDefaultFrameInterval = 333333;

// The shortest and the longest frame time `format` runs at on a camera so
// configured.
REFERENCE_TIME VirtualCameraMinFrameInterval(const VirtualCameraConfig& config,
                                             const VirtualCameraFormat& format);
REFERENCE_TIME VirtualCameraMaxFrameInterval(const VirtualCameraConfig& config,
                                             const VirtualCameraFormat& format);

// The frame time a type of the camera says for a stream running at
// `avgTimePerFrame`: that one, or 0 on an untimed camera.
REFERENCE_TIME VirtualCameraToldFrameTime(const VirtualCameraConfig& config,
                                          REFERENCE_TIME avgTimePerFrame);

// Bytes of one frame, each row padded to a multiple of 4 bytes; 0 for a
// size the camera cannot produce.
LONG VirtualCameraImageSize(const VirtualCameraFormat& format);

// The type the camera offers for `format`, running at `avgTimePerFrame`,
// with a format block labelled `formattype` and sized as the format says.
HRESULT BuildVirtualCameraMediaType(const VirtualCameraFormat& format,
                                    REFERENCE_TIME avgTimePerFrame, REFGUID formattype,
                                    CMediaType* pmt);

// The bitmap header inside a type's VIDEOINFOHEADER or VIDEOINFOHEADER2
// block, with its frame time; null when the block is missing or too short.
const BITMAPINFOHEADER* VirtualCameraVideoHeader(const AM_MEDIA_TYPE& mt,
                                                 REFERENCE_TIME* pAvgTimePerFrame);

// The position of the format `config` offers that `mt` asks for (same
// subtype, size and bit count, a frame time within the format's bounds or
// 0 for the format's own; any on an untimed camera, which runs the
// format's own), or -1. `pAvgTimePerFrame` receives the frame time to run
// at.
int FindVirtualCameraFormat(const VirtualCameraConfig& config, const AM_MEDIA_TYPE& mt,
                            REFERENCE_TIME* pAvgTimePerFrame);
