// Wiring of the GX command path into the graphics layer: its entries in the layer's service table
// (FIFO start and stop, frame streaming, the state the core reads at pass begin) and the
// processor's calls into the graphics core.
#pragma once

namespace nimbus::gx {

// Called once by the layer's initialisation, before the graphics core starts any thread.
void install_layer_services();

}  // namespace nimbus::gx
