// Drives the app's window from outside, as a person at the X server would: the pointer moves and
// clicks through the XTest extension (the server makes the same events a mouse makes), keys are
// pressed the same way, the window is closed as a window manager's close button closes it, and
// what the server shows of the window is read back as a PNG. Also compares two PNGs.
//
//   window_driver wait TITLE SECONDS       waits until a window named TITLE is shown; prints W H
//   window_driver click TITLE X Y          moves to the window point (x, y from the top left) and clicks
//   window_driver drag TITLE X1 Y1 X2 Y2   presses at (x1, y1), moves in steps to (x2, y2), releases
//   window_driver key TITLE KEYSYM         presses and releases a key ("Escape", "space", ...)
//   window_driver resize TITLE W H         resizes the window as a window manager would
//   window_driver close TITLE              asks the window to close (WM_DELETE_WINDOW)
//   window_driver shot TITLE FILE [N]      writes what the X server shows of the window (every Nth
//                                          pixel of every Nth row: a smaller picture to look at)
//   window_driver compare A B TOLERANCE SHARE
//        exit 0 when the images have one size and at most SHARE (0..1) of the pixels differ in a
//        channel by more than TOLERANCE (0..255); prints the share either way
//
// The display is $DISPLAY. Exit status: 0 done, 1 failed (the reason on standard error), 2 for a
// command line that is not understood. A step of the pointer waits a little so that the app sees
// it in a frame of its own, as a hand's movements are seen.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <unistd.h>

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

int Fail(const std::string& why) {
  std::fprintf(stderr, "window_driver: %s\n", why.c_str());
  return 1;
}

void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

struct DisplayCloser {
  void operator()(Display* d) const { XCloseDisplay(d); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

// The shown top-level window whose name is `title` (no window manager: the root's children).
Window FindWindow(Display* d, const std::string& title) {
  Window root = DefaultRootWindow(d), parent = 0, *children = nullptr, found = 0;
  unsigned int n = 0;
  if (!XQueryTree(d, root, &root, &parent, &children, &n)) return 0;
  for (unsigned int i = 0; i < n && !found; ++i) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, children[i], &a) || a.map_state != IsViewable) continue;
    char* name = nullptr;
    if (XFetchName(d, children[i], &name) && name) {
      if (title == name) found = children[i];
      XFree(name);
    }
  }
  if (children) XFree(children);
  return found;
}

struct Target {
  DisplayPtr display;
  Window window = 0;
};

// A window that goes while it is looked at (the app quitting) makes a request fail; that is a
// window not found, not the end of this program (Xlib's own handler exits).
extern "C" int IgnoreXError(Display*, XErrorEvent*) { return 0; }

bool Open(const std::string& title, Target& t, std::string* why) {
  XSetErrorHandler(IgnoreXError);
  t.display.reset(XOpenDisplay(nullptr));
  if (!t.display) {
    *why = "cannot open the display (is DISPLAY set?)";
    return false;
  }
  int event = 0, error = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(t.display.get(), &event, &error, &major, &minor)) {
    *why = "the X server has no XTest extension";
    return false;
  }
  t.window = FindWindow(t.display.get(), title);
  if (!t.window) {
    *why = "no shown window named '" + title + "'";
    return false;
  }
  return true;
}

// Moves the pointer to a point of the window.
void MoveTo(Target& t, int x, int y) {
  Window child = 0;
  int rx = 0, ry = 0;
  XTranslateCoordinates(t.display.get(), t.window, DefaultRootWindow(t.display.get()), x, y, &rx, &ry, &child);
  XTestFakeMotionEvent(t.display.get(), DefaultScreen(t.display.get()), rx, ry, CurrentTime);
  XFlush(t.display.get());
  Pause(40);
}

void Button(Target& t, bool down) {
  XTestFakeButtonEvent(t.display.get(), 1, down ? True : False, CurrentTime);
  XFlush(t.display.get());
  Pause(60);
}

bool ToInt(const char* text, int& out) {
  char* end = nullptr;
  long v = std::strtol(text, &end, 10);
  if (!*text || *end) return false;
  out = static_cast<int>(v);
  return true;
}

int Compare(const char* a_path, const char* b_path, const char* tolerance_text, const char* share_text) {
  int tolerance = 0;
  double max_share = std::atof(share_text);
  if (!ToInt(tolerance_text, tolerance)) return 2;
  int aw = 0, ah = 0, bw = 0, bh = 0, n = 0;
  std::unique_ptr<unsigned char, void (*)(void*)> a(stbi_load(a_path, &aw, &ah, &n, 4), stbi_image_free);
  std::unique_ptr<unsigned char, void (*)(void*)> b(stbi_load(b_path, &bw, &bh, &n, 4), stbi_image_free);
  if (!a) return Fail(std::string("cannot read ") + a_path);
  if (!b) return Fail(std::string("cannot read ") + b_path);
  if (aw != bw || ah != bh) {
    return Fail("the images differ in size: " + std::to_string(aw) + "x" + std::to_string(ah) + " and " +
                std::to_string(bw) + "x" + std::to_string(bh));
  }
  long differ = 0;
  for (long i = 0; i < static_cast<long>(aw) * ah; ++i) {
    for (int c = 0; c < 3; ++c) {
      if (std::abs(a.get()[i * 4 + c] - b.get()[i * 4 + c]) > tolerance) {
        ++differ;
        break;
      }
    }
  }
  double share = static_cast<double>(differ) / (static_cast<double>(aw) * ah);
  std::printf("%ld of %d pixels differ (share %.5f, allowed %.5f)\n", differ, aw * ah, share, max_share);
  return share <= max_share ? 0 : 1;
}

int Shot(Target& t, const char* path, int every) {
  Display* d = t.display.get();
  XWindowAttributes a;
  if (!XGetWindowAttributes(d, t.window, &a)) return Fail("the window went away");
  // Only the part of the window on the screen has pixels to read.
  a.width = std::min(a.width, std::max(1, WidthOfScreen(a.screen) - a.x));
  a.height = std::min(a.height, std::max(1, HeightOfScreen(a.screen) - a.y));
  XImage* image = XGetImage(d, t.window, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
  if (!image) return Fail("the X server gave no picture of the window");
  const int w = (a.width + every - 1) / every, h = (a.height + every - 1) / every;
  std::vector<unsigned char> rgba(static_cast<std::size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      unsigned long p = XGetPixel(image, x * every, y * every);
      unsigned char* o = &rgba[(static_cast<std::size_t>(y) * w + x) * 4];
      o[0] = static_cast<unsigned char>((p & image->red_mask) >> __builtin_ctzl(image->red_mask));
      o[1] = static_cast<unsigned char>((p & image->green_mask) >> __builtin_ctzl(image->green_mask));
      o[2] = static_cast<unsigned char>((p & image->blue_mask) >> __builtin_ctzl(image->blue_mask));
      o[3] = 255;
    }
  }
  XDestroyImage(image);
  if (!stbi_write_png(path, w, h, 4, rgba.data(), w * 4)) return Fail(std::string("cannot write ") + path);
  return 0;
}

int Close(Target& t) {
  Display* d = t.display.get();
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = t.window;
  e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(d, t.window, False, NoEventMask, &e);
  XFlush(d);
  return 0;
}

int Usage() {
  std::fprintf(stderr,
               "usage: window_driver wait TITLE SECONDS | click TITLE X Y | drag TITLE X1 Y1 X2 Y2 | key TITLE KEYSYM |\n"
               "       resize TITLE W H | close TITLE | shot TITLE FILE [N] | compare A B TOLERANCE SHARE\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  const std::string command = argv[1];
  if (command == "compare") return argc == 6 ? Compare(argv[2], argv[3], argv[4], argv[5]) : Usage();
  const std::string title = argv[2];
  Target t;
  std::string why;
  if (command == "wait") {
    int seconds = 0;
    if (argc != 4 || !ToInt(argv[3], seconds)) return Usage();
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!Open(title, t, &why)) {
      if (std::chrono::steady_clock::now() > until) return Fail(why + " after " + std::to_string(seconds) + " s");
      Pause(100);
    }
    XWindowAttributes a;
    XGetWindowAttributes(t.display.get(), t.window, &a);
    std::printf("%d %d\n", a.width, a.height);
    return 0;
  }
  if (!Open(title, t, &why)) return Fail(why);
  if (command == "click") {
    int x = 0, y = 0;
    if (argc != 5 || !ToInt(argv[3], x) || !ToInt(argv[4], y)) return Usage();
    MoveTo(t, x, y);
    Button(t, true);
    Button(t, false);
    return 0;
  }
  if (command == "drag") {
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    if (argc != 7 || !ToInt(argv[3], x1) || !ToInt(argv[4], y1) || !ToInt(argv[5], x2) || !ToInt(argv[6], y2)) {
      return Usage();
    }
    MoveTo(t, x1, y1);
    Button(t, true);
    const int steps = 8;
    for (int i = 1; i <= steps; ++i) MoveTo(t, x1 + (x2 - x1) * i / steps, y1 + (y2 - y1) * i / steps);
    Button(t, false);
    return 0;
  }
  if (command == "key") {
    if (argc != 4) return Usage();
    KeySym sym = XStringToKeysym(argv[3]);
    KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(t.display.get(), sym);
    if (!code) return Fail(std::string("no key for '") + argv[3] + "'");
    XSetInputFocus(t.display.get(), t.window, RevertToParent, CurrentTime);
    XTestFakeKeyEvent(t.display.get(), code, True, CurrentTime);
    XFlush(t.display.get());
    Pause(60);
    XTestFakeKeyEvent(t.display.get(), code, False, CurrentTime);
    XFlush(t.display.get());
    Pause(60);
    return 0;
  }
  if (command == "resize") {
    int w = 0, h = 0;
    if (argc != 5 || !ToInt(argv[3], w) || !ToInt(argv[4], h) || w < 1 || h < 1) return Usage();
    XResizeWindow(t.display.get(), t.window, static_cast<unsigned>(w), static_cast<unsigned>(h));
    XFlush(t.display.get());
    return 0;
  }
  if (command == "close") return argc == 3 ? Close(t) : Usage();
  if (command == "shot") {
    int every = 1;
    if ((argc != 4 && argc != 5) || (argc == 5 && (!ToInt(argv[4], every) || every < 1))) return Usage();
    return Shot(t, argv[3], every);
  }
  return Usage();
}
