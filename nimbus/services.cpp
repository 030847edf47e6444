// Storage of the layer's cross-part service table.
#include "nimbus/services.h"

namespace nimbus {

LayerServices& services() {
  static LayerServices table;
  return table;
}

}  // namespace nimbus
