// The pixels of a window as the test's display shows it, read straight from the X server.
#pragma once

#include <string>

namespace rimbo_process_test {

// Reads the part of `window` ("root" for the whole screen, else its id) that lies on the screen:
// its size in `width` and `height`, three bytes (red, green, blue) per pixel row by row in `rgb`.
// False when the window is gone, not shown or entirely off the screen.
bool ReadWindowPixels(const std::string& window, int& width, int& height, std::string& rgb);

// Where the build put the programs (build/apps), and where the tests leave the pictures they
// take (the build folder). Only fixture_folders.cpp knows them.
const char* AppsFolder();
const char* PictureFolder();

}  // namespace rimbo_process_test
