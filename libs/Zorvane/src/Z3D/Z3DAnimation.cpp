// Animations and the material animator.
#include "Z3D/Z3DAnimation.h"

#include "Z3D/Z3DMaterial.h"

void Z3DMaterialAnimator::calc(Z3DMaterial*) const {}
