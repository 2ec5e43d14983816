// Intelligent connect: chains of filters between an output pin and an
// input pin (IGraphBuilder::Connect), or from an output pin to renderers
// (IGraphBuilder::Render), through filters in the graph and registered ones.
#pragma once

#include "simdshow.h"

namespace sim {

// Connects `pOut` to `pIn` through filters in between: those in the graph
// with a free input pin first, then registered ones in order of merit;
// a registered filter that led nowhere is taken out again. The direct
// connection has been tried. VFW_E_CANNOT_CONNECT when no chain works.
HRESULT ConnectThroughFilters(IGraphBuilder* pGraph, IPin* pOut, IPin* pIn);

// Connects `pOut` to a filter in the graph or a registered one and renders
// that filter's outputs in turn, until filters without outputs end each
// stream. S_OK, VFW_S_PARTIAL_RENDER when only some of an intermediate
// filter's outputs rendered, VFW_E_CANNOT_RENDER when nothing did.
HRESULT RenderThroughFilters(IGraphBuilder* pGraph, IPin* pOut);

} // namespace sim
