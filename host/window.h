// The window that shows the emulated screen, through SDL2.
//
// By default the 320x200 picture is shown at the 4:3 shape the monitors of
// the time gave it (as 320x240). Where the window is big enough the pixels
// are first enlarged by a whole number, sharp, and only the last stretch to
// 4:3 is filtered; with square pixels the whole-number step is all there is.
#pragma once

#include <SDL2/SDL.h>

#include <cstdint>
#include <vector>

#include "host/frame_image.h"

namespace host {

struct Placement {
  int x = 0, y = 0, width = 0, height = 0;  // in the window's drawable pixels
  int sharpScale = 0;                       // the whole-number step; 0 if none fits
};

Placement placeFrame(int windowWidth, int windowHeight, bool squarePixels);

class Window {
 public:
  struct Settings {
    bool fullscreen = false;
    bool squarePixels = false;
  };

  // Opens SDL's video and the window; throws std::runtime_error without a display.
  explicit Window(Settings settings);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  void show(const FrameImage& frame);
  // Draws the last frame again (after a resize or an expose).
  void redraw();
  void toggleFullscreen();
  void hide();
  std::uint32_t id() const { return SDL_GetWindowID(window_); }

 private:
  void draw();
  void ensureSharpTexture(int scale);

  Settings settings_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* frame_ = nullptr;  // 320x200, nearest
  SDL_Texture* sharp_ = nullptr;  // the frame enlarged by sharpScale_, filtered onward
  int sharpScale_ = 0;
  bool hasFrame_ = false;
  std::vector<std::uint32_t> argb_;
};

}  // namespace host
