// The window that shows the emulated screen, through SDL2.
//
// By default the 320x200 picture is shown at the 4:3 shape the monitors of
// the time gave it (as 320x240), at the largest whole multiple of that the
// window holds. The renderer draws the 320x200 texture straight into that
// rectangle, sharp (nearest pixel); only a window too small for one pixel per
// pixel is filtered. A frame's palette indices are turned into the texture's
// pixels in place, with no copy in between.
#pragma once

#include <SDL2/SDL.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "host/frame_image.h"

namespace host {

struct Placement {
  int x = 0, y = 0, width = 0, height = 0;  // in the window's drawable pixels
  int sharpScale = 0;                       // the whole-number scale; 0 if none fits
};

Placement placeFrame(int windowWidth, int windowHeight, bool squarePixels);

// SDL's video, held while it lives. Throws std::runtime_error when there is no
// display to open a window on, so that a run can find out before it starts.
class VideoSystem {
 public:
  VideoSystem();
  ~VideoSystem();
  VideoSystem(const VideoSystem&) = delete;
  VideoSystem& operator=(const VideoSystem&) = delete;
};

class Window {
 public:
  struct Settings {
    bool fullscreen = false;
    bool squarePixels = false;
  };

  // Opens the window and its renderer; throws std::runtime_error if it cannot.
  Window(const VideoSystem& video, Settings settings);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  void show(const FrameImage& frame);
  // A picture of rgbFrameBytes, 24-bit RGB.
  void show(const std::uint8_t* rgb);
  void setTitle(const std::string& title);
  // Draws the last frame again (after a resize or an expose).
  void redraw();
  void toggleFullscreen();
  void hide();
  std::uint32_t id() const { return SDL_GetWindowID(window_); }

  // How often the display shows a new picture (60 Hz where it does not say).
  std::chrono::nanoseconds refreshPeriod() const;
  // The renderer's present waits for the display's refresh by itself.
  bool presentWaitsForRefresh() const { return presentWaits_; }

 private:
  void draw();

  Settings settings_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* frame_ = nullptr;  // 320x200
  bool presentWaits_ = false;
  bool hasFrame_ = false;
};

}  // namespace host
