// The process entry of each program; everything it does is in port::main.
#include "port/main.h"

int main(int argc, char** argv) { return port::main(argc, argv); }
