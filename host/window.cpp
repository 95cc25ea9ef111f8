#include "host/window.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

namespace host {

namespace {

constexpr int aspectHeight = 240;  // 320x200 as the monitor showed it

Placement centred(int windowWidth, int windowHeight, int width, int height, int sharpScale) {
  return Placement{(windowWidth - width) / 2, (windowHeight - height) / 2, width, height,
                   sharpScale};
}

std::runtime_error sdlError(const std::string& what) {
  return std::runtime_error(what + ": " + SDL_GetError());
}

// OpenGL that the processor draws itself (a display without a graphics card,
// such as a virtual X server) costs far more than SDL's own software
// renderer for this job.
bool drawsGlInSoftware(SDL_Renderer* renderer) {
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(renderer, &info) != 0 || std::strncmp(info.name, "opengl", 6) != 0)
    return false;
  using GetString = const unsigned char* (*)(unsigned);
  const auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  if (!getString) return false;
  constexpr unsigned glRenderer = 0x1F01;
  const auto* name = reinterpret_cast<const char*>(getString(glRenderer));
  if (!name) return false;
  for (const char* software : {"llvmpipe", "softpipe", "Software Rasterizer", "SWR"}) {
    if (std::strstr(name, software)) return true;
  }
  return false;
}

SDL_Renderer* createRenderer(SDL_Window* window) {
  SDL_Renderer* renderer =
      SDL_CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC | SDL_RENDERER_TARGETTEXTURE);
  if (!renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_TARGETTEXTURE);
  const bool chosenByUser = SDL_GetHint(SDL_HINT_RENDER_DRIVER) != nullptr;
  if (renderer && !chosenByUser && drawsGlInSoftware(renderer)) {
    SDL_DestroyRenderer(renderer);
    // The window's own surface, without a GL context under it.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE | SDL_RENDERER_TARGETTEXTURE);
  }
  if (!renderer) renderer = SDL_CreateRenderer(window, -1, 0);
  return renderer;
}

}  // namespace

Placement placeFrame(int windowWidth, int windowHeight, bool squarePixels) {
  const int shownHeight = squarePixels ? frameHeight : aspectHeight;
  const int scale = std::min(windowWidth / frameWidth, windowHeight / shownHeight);
  if (scale >= 1) {
    return centred(windowWidth, windowHeight, frameWidth * scale, shownHeight * scale, scale);
  }
  // Smaller than one pixel per pixel: fit the shape, filtered all the way.
  int width = windowWidth;
  int height = windowWidth * shownHeight / frameWidth;
  if (height > windowHeight) {
    height = windowHeight;
    width = windowHeight * frameWidth / shownHeight;
  }
  return centred(windowWidth, windowHeight, width, height, 0);
}

Window::Window(Settings settings)
    : settings_(settings), argb_(static_cast<std::size_t>(frameWidth * frameHeight)) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) throw sdlError("no display");
  // Without a reachable display SDL falls back to drawing off screen, where
  // nobody would see the show; only a driver chosen on purpose may do that.
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!SDL_getenv("SDL_VIDEODRIVER") && driver &&
      (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    throw std::runtime_error("no display to open a window on");
  }
  const int shownHeight = settings_.squarePixels ? frameHeight : aspectHeight;
  int scale = 3;
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
    while (scale > 1 && (frameWidth * scale > usable.w || shownHeight * scale > usable.h)) --scale;
  }
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (settings_.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  window_ = SDL_CreateWindow("demo", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                             frameWidth * scale, shownHeight * scale, flags);
  if (!window_) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    throw sdlError("cannot open a window");
  }
  SDL_SetWindowMinimumSize(window_, frameWidth / 2, shownHeight / 2);
  // The show's frames arrive at 70 Hz; presenting is paced by them, and by the
  // display's refresh where the renderer can wait for it.
  renderer_ = createRenderer(window_);
  if (renderer_) {
    frame_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                               frameWidth, frameHeight);
  }
  if (!frame_) {
    const auto error = sdlError("cannot draw into the window");
    if (renderer_) SDL_DestroyRenderer(renderer_);
    SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    throw error;
  }
  SDL_SetTextureScaleMode(frame_, SDL_ScaleModeNearest);
  if (settings_.fullscreen) SDL_ShowCursor(SDL_DISABLE);
  draw();
}

Window::~Window() {
  if (sharp_) SDL_DestroyTexture(sharp_);
  SDL_DestroyTexture(frame_);
  SDL_DestroyRenderer(renderer_);
  SDL_DestroyWindow(window_);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void Window::show(const FrameImage& frame) {
  toArgb(frame.pixels.data(), frame.dac.data(), argb_.data());
  SDL_UpdateTexture(frame_, nullptr, argb_.data(), frameWidth * 4);
  hasFrame_ = true;
  draw();
}

void Window::redraw() {
  draw();
}

void Window::toggleFullscreen() {
  const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  SDL_ShowCursor(full ? SDL_ENABLE : SDL_DISABLE);
  draw();
}

void Window::hide() {
  SDL_HideWindow(window_);
}

void Window::ensureSharpTexture(int scale) {
  if (scale == sharpScale_ && sharp_) return;
  if (sharp_) SDL_DestroyTexture(sharp_);
  sharp_ = nullptr;
  sharpScale_ = scale;
  if (scale <= 0) return;
  sharp_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                             frameWidth * scale, frameHeight * scale);
  if (sharp_) SDL_SetTextureScaleMode(sharp_, SDL_ScaleModeLinear);
}

void Window::draw() {
  SDL_SetRenderTarget(renderer_, nullptr);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  if (hasFrame_) {
    int width = 0;
    int height = 0;
    SDL_GetRendererOutputSize(renderer_, &width, &height);
    const Placement place = placeFrame(width, height, settings_.squarePixels);
    const SDL_Rect target{place.x, place.y, place.width, place.height};
    // Square pixels at a whole-number scale need no second step.
    const bool twoSteps = place.sharpScale > 0 && !settings_.squarePixels;
    ensureSharpTexture(twoSteps ? place.sharpScale : 0);
    if (sharp_ && SDL_SetRenderTarget(renderer_, sharp_) == 0) {
      SDL_SetTextureScaleMode(frame_, SDL_ScaleModeNearest);
      SDL_RenderCopy(renderer_, frame_, nullptr, nullptr);
      SDL_SetRenderTarget(renderer_, nullptr);
      SDL_RenderCopy(renderer_, sharp_, nullptr, &target);
    } else {
      SDL_SetTextureScaleMode(frame_,
                              place.sharpScale > 0 ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
      SDL_RenderCopy(renderer_, frame_, nullptr, &target);
    }
  }
  SDL_RenderPresent(renderer_);
}

}  // namespace host
