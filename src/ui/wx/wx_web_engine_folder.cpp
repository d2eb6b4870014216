// The one file of the backend that knows the build folder: the others do not change from one
// checkout to another, and a clean clone takes their objects from the compiler cache.

#include "ui/wx/wx_web_engine.h"

namespace ui::wx {

const char* WebEngineBuildFolder() { return RIMBO_WEB_ENGINE_DIR; }

}  // namespace ui::wx
