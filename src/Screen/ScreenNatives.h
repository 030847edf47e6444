// Script built-ins of the talk window and the console strings.
#pragma once

class TSpcScript;

void bindScreenNatives(TSpcScript& script);
