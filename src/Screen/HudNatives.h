// The HUD's script builtins, bound into every game script.
#pragma once

class TSpcScript;

void bindHudNatives(TSpcScript& script);
