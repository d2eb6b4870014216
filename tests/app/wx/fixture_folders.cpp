// The one file of the process fixture that knows the build folder: the window tests' own sources
// do not change from one checkout to another, and a clean clone takes their objects from the
// compiler cache.

#include "window_pixels.h"

namespace rimbo_process_test {

const char* AppsFolder() { return RIMBO_APPS_FOLDER_PATH; }

const char* PictureFolder() { return RIMBO_PICTURE_FOLDER_PATH; }

}  // namespace rimbo_process_test
