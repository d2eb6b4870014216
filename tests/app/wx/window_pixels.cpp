#include "window_pixels.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace rimbo_process_test {

namespace {

// A request on a window that went away meanwhile fails; the read then gives nothing instead of
// ending the test.
int IgnoreError(Display* /*display*/, XErrorEvent* /*error*/) { return 0; }

// Where a colour component sits in a pixel of a true-colour visual and how wide it is.
struct Component {
  int shift = 0;
  unsigned long maximum = 0;
  explicit Component(unsigned long mask) {
    if (mask == 0) return;
    while ((mask & 1) == 0) {
      mask >>= 1;
      ++shift;
    }
    maximum = mask;
  }
  char Byte(unsigned long pixel) const {
    return static_cast<char>(((pixel >> shift) & maximum) * 255 / maximum);
  }
};

}  // namespace

bool ReadWindowPixels(const std::string& window, int& width, int& height, std::string& rgb) {
  // One connection for the test program's whole run: a test reads pictures many times a
  // second while it waits for a window to be painted.
  static Display* const display = [] {
    XSetErrorHandler(IgnoreError);
    return XOpenDisplay(nullptr);
  }();
  if (display == nullptr) return false;
  bool read = false;
  const Window id = window == "root" ? DefaultRootWindow(display)
                                     : static_cast<Window>(std::strtoul(window.c_str(), nullptr, 0));
  XWindowAttributes attributes{};
  XWindowAttributes screen{};
  int left = 0, top = 0;
  Window child = 0;
  if (id != 0 && XGetWindowAttributes(display, id, &attributes) != 0 &&
      attributes.map_state == IsViewable &&
      XGetWindowAttributes(display, attributes.root, &screen) != 0 &&
      XTranslateCoordinates(display, id, attributes.root, 0, 0, &left, &top, &child) != 0) {
    // Only what lies on the screen can be read.
    const int x0 = std::max(0, -left), y0 = std::max(0, -top);
    const int x1 = std::min(attributes.width, screen.width - left);
    const int y1 = std::min(attributes.height, screen.height - top);
    const Visual* visual = attributes.visual;
    const Component red(visual->red_mask), green(visual->green_mask), blue(visual->blue_mask);
    if (x1 > x0 && y1 > y0 && red.maximum != 0 && green.maximum != 0 && blue.maximum != 0) {
      XImage* image = XGetImage(display, id, x0, y0, static_cast<unsigned>(x1 - x0),
                                static_cast<unsigned>(y1 - y0), AllPlanes, ZPixmap);
      if (image != nullptr) {
        width = x1 - x0;
        height = y1 - y0;
        rgb.assign(size_t(width) * height * 3, '\0');
        size_t at = 0;
        for (int y = 0; y < height; ++y) {
          for (int x = 0; x < width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            rgb[at++] = red.Byte(pixel);
            rgb[at++] = green.Byte(pixel);
            rgb[at++] = blue.Byte(pixel);
          }
        }
        XDestroyImage(image);
        read = true;
      }
    }
  }
  // The errors of this read (a window gone meanwhile) are taken now, not left for the next one.
  XSync(display, True);
  return read;
}

}  // namespace rimbo_process_test
