// Library-local: the fused multiply-add of the console's paired-single unit, for the console-exact
// functions only. Everything else in the library is plain float arithmetic.
#pragma once

// a·b + c rounded once to float (round to nearest even), as the console's fused instructions do.
// Computed without the host's FMA so that the result cannot depend on the processor or compiler.
float MTXFusedMultiplyAdd(float a, float b, float c);
