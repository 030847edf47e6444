// Closing a program's window the way a window manager asks it to, for the tests of whole runs.
#pragma once

// Sends WM_DELETE_WINDOW to the first window of the display (DISPLAY) with this title; false when
// there is no display or no such window.
bool close_window(const char* title);
