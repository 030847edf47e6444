// Wiring of the GX command path into the graphics layer: its entries in the layer's service table
// (FIFO start and stop, frame streaming, the state the core reads at pass begin) and the
// processor's calls into the graphics core.
#pragma once

namespace nimbus::gx {

// Called by the layer's initialisation before the graphics core starts any thread. Fills only the
// entries that are still empty.
void install_layer_services();

}  // namespace nimbus::gx
