// The names a capture's graph gives its two filters. Graph tools and the
// platform's record show them, and the channel finds the device's filter by
// its name when it takes the graph apart.
#pragma once

// The channel itself, the sink the device's preview stream feeds.
constexpr wchar_t kSinkFilterName[] = L"Texture Renderer";
// The device's capture filter.
constexpr wchar_t kDeviceFilterName[] = L"Video Capture";
