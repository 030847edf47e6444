// The program's own main, shared by the three regional programs.
#pragma once

namespace port {

int main(int argc, char** argv);

}  // namespace port
