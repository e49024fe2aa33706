/*
 * Turns the test process to the dummy X server through DISPLAY, then reads that server's state and
 * draws on it. Connections opened here with a null name follow DISPLAY as it stands at that
 * moment, so UseDummyDisplay has to run before them. The two file helpers work as a pair: take a
 * log's size first, later read only what was added.
 */
#include "tests/virtmon/dummy_display.h"

#include <sys/stat.h>
#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

namespace castora::test {

bool UseDummyDisplay() {
  const char* dummy = std::getenv("CASTORA_DUMMY_DISPLAY");
  if (!dummy || !*dummy) return false;
  const char* plain = std::getenv("DISPLAY");
  // Kept once only: on a later call DISPLAY may already name the dummy server, which must not
  // replace the saved value.
  if (plain && !std::getenv("CASTORA_PLAIN_DISPLAY")) setenv("CASTORA_PLAIN_DISPLAY", plain, 1);
  setenv("DISPLAY", dummy, 1);
  return true;
}

// An empty list can also mean that the display could not be opened. The order is that of the
// output numbers, which lets tests address the entries by index.
std::vector<ActiveOutput> ActiveOutputs() {
  std::vector<ActiveOutput> result;
  RandrDisplay display;
  if (!display.Open().Ok()) return result;
  for (int i = 0; i < 16; ++i) {
    const std::string name = "DUMMY" + std::to_string(i);
    if (auto rect = display.ActiveOutputRect(name)) result.push_back({name, *rect});
  }
  return result;
}

std::pair<int, int> ScreenSize() {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, screen->root), nullptr);
  std::pair<int, int> size{g ? g->width : 0, g ? g->height : 0};
  free(g);
  xcb_disconnect(c);
  return size;
}

struct ColouredWindow::Impl {
  xcb_connection_t* c = nullptr;
  xcb_window_t window = 0;
};

ColouredWindow::ColouredWindow(int x, int y, int width, int height, uint32_t rgb) : impl_(new Impl) {
  impl_->c = xcb_connect(nullptr, nullptr);
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(impl_->c)).data;
  impl_->window = xcb_generate_id(impl_->c);
  // The values must stand in the order of their mask bits. Override-redirect keeps a window
  // manager from moving or framing the window.
  const uint32_t values[] = {rgb, 1};  // background pixel, override-redirect
  xcb_create_window(impl_->c, XCB_COPY_FROM_PARENT, impl_->window, screen->root, static_cast<int16_t>(x),
                    static_cast<int16_t>(y), static_cast<uint16_t>(width), static_cast<uint16_t>(height), 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT,
                    values);
  xcb_map_window(impl_->c, impl_->window);
  free(xcb_get_input_focus_reply(impl_->c, xcb_get_input_focus(impl_->c), nullptr));  // round trip: mapped
}

ColouredWindow::~ColouredWindow() {
  xcb_destroy_window(impl_->c, impl_->window);
  xcb_disconnect(impl_->c);
  delete impl_;
}

std::string ReadFrom(const std::string& path, long offset) {
  std::ifstream in(path, std::ios::binary);
  in.seekg(offset);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// A missing file counts as 0, so a later read from that offset takes in everything written since.
long FileSize(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : 0;
}

}  // namespace castora::test
