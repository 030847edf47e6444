// No actor of the application's fuzz targets is given a nerve machine (the nerves are the enemy
// framework's); a target that links the machine leaves this unit out.
#include "Strategic/script/SpineBase.h"

void TSpineBase::update() {}
