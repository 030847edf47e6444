// Stand-in for the wait states' helper until they land with the wait group.
#include "Player/Ruvio.h"

void TRuvio::waitForAnimationEnd(std::int32_t animation, std::uint32_t next) {
  standOnGround();
  playAnimation(animation, 1.0f);
  if (playingAnimAtEnd()) changeStatus(next, 0, false);
}
