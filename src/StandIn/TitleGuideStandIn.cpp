/*
 * Gives all callers one guide, made on the first call.
 */
#include "StandIn/TitleGuideStandIn.h"

namespace standin {

TTitleGuideStandIn& titleGuide() {
  static TTitleGuideStandIn guide;
  return guide;
}

}  // namespace standin
