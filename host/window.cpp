#include "host/window.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

#include "host/show_name.h"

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

// SDL would put an OpenGL texture under the software renderer's window
// surface, which costs far more than the plain surface where the processor
// draws OpenGL itself. A choice made in the environment stays.
void preferPlainSurface() {
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
}

SDL_Renderer* createRenderer(SDL_Window* window) {
  const char* chosen = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
  if (chosen && SDL_strcasecmp(chosen, "software") == 0) preferPlainSurface();
  SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC);
  if (!renderer) renderer = SDL_CreateRenderer(window, -1, 0);
  if (renderer && !chosen && drawsGlInSoftware(renderer)) {
    SDL_DestroyRenderer(renderer);
    preferPlainSurface();
    renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  }
  return renderer;
}

// The window's own pixel format where the renderer takes it (it spares the
// software renderer a conversion of every pixel drawn), else ARGB8888; both
// keep a pixel as 0x??RRGGBB.
Uint32 textureFormat(SDL_Renderer* renderer, SDL_Window* window) {
  const Uint32 own = SDL_GetWindowPixelFormat(window);
  SDL_RendererInfo info;
  if ((own == SDL_PIXELFORMAT_RGB888 || own == SDL_PIXELFORMAT_ARGB8888) &&
      SDL_GetRendererInfo(renderer, &info) == 0) {
    for (Uint32 i = 0; i < info.num_texture_formats; ++i) {
      if (info.texture_formats[i] == own) return own;
    }
  }
  return SDL_PIXELFORMAT_ARGB8888;
}

// SDL's software renderer reports that it waits for the refresh, and does not.
bool waitsForRefresh(SDL_Renderer* renderer) {
  SDL_RendererInfo info;
  return SDL_GetRendererInfo(renderer, &info) == 0 && (info.flags & SDL_RENDERER_PRESENTVSYNC) &&
         std::strcmp(info.name, "software") != 0;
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

VideoSystem::VideoSystem() {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) throw sdlError("no display");
  // Without a reachable display SDL falls back to drawing off screen, where
  // nobody would see the show; only a driver chosen on purpose may do that.
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!SDL_getenv("SDL_VIDEODRIVER") && driver &&
      (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    throw std::runtime_error("no display to open a window on");
  }
}

VideoSystem::~VideoSystem() {
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

Window::Window(const VideoSystem&, Settings settings) : settings_(settings) {
  const int shownHeight = settings_.squarePixels ? frameHeight : aspectHeight;
  int scale = 3;
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
    while (scale > 1 && (frameWidth * scale > usable.w || shownHeight * scale > usable.h)) --scale;
  }
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (settings_.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  window_ = SDL_CreateWindow(showName, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                             frameWidth * scale, shownHeight * scale, flags);
  if (!window_) throw sdlError("cannot open a window");
  SDL_SetWindowMinimumSize(window_, frameWidth / 2, shownHeight / 2);
  renderer_ = createRenderer(window_);
  if (renderer_) {
    frame_ = SDL_CreateTexture(renderer_, textureFormat(renderer_, window_),
                               SDL_TEXTUREACCESS_STREAMING, frameWidth, frameHeight);
  }
  if (!frame_) {
    const auto error = sdlError("cannot draw into the window");
    if (renderer_) SDL_DestroyRenderer(renderer_);
    SDL_DestroyWindow(window_);
    throw error;
  }
  // Every pixel of the frame replaces what was there.
  SDL_SetTextureBlendMode(frame_, SDL_BLENDMODE_NONE);
  presentWaits_ = waitsForRefresh(renderer_);
  if (settings_.fullscreen) SDL_ShowCursor(SDL_DISABLE);
  draw();
}

Window::~Window() {
  SDL_DestroyTexture(frame_);
  SDL_DestroyRenderer(renderer_);
  SDL_DestroyWindow(window_);
}

void Window::show(const FrameImage& frame) {
  void* pixels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(frame_, nullptr, &pixels, &pitch) != 0) return;
  toArgb(frame.pixels.data(), frame.dac.data(), static_cast<std::uint32_t*>(pixels),
         static_cast<std::size_t>(pitch) / sizeof(std::uint32_t));
  SDL_UnlockTexture(frame_);
  hasFrame_ = true;
  draw();
}

void Window::show(const std::uint8_t* rgb) {
  void* pixels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(frame_, nullptr, &pixels, &pitch) != 0) return;
  rgbToArgb(rgb, static_cast<std::uint32_t*>(pixels),
            static_cast<std::size_t>(pitch) / sizeof(std::uint32_t));
  SDL_UnlockTexture(frame_);
  hasFrame_ = true;
  draw();
}

void Window::setTitle(const std::string& title) {
  SDL_SetWindowTitle(window_, title.c_str());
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

std::chrono::nanoseconds Window::refreshPeriod() const {
  constexpr int unknownHz = 60;
  SDL_DisplayMode mode;
  const int display = SDL_GetWindowDisplayIndex(window_);
  int hz = 0;
  if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0) hz = mode.refresh_rate;
  return std::chrono::nanoseconds(std::chrono::seconds(1)) / (hz > 0 ? hz : unknownHz);
}

void Window::draw() {
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  if (!hasFrame_) {
    SDL_RenderClear(renderer_);
    SDL_RenderPresent(renderer_);
    return;
  }
  int width = 0;
  int height = 0;
  SDL_GetRendererOutputSize(renderer_, &width, &height);
  const Placement place = placeFrame(width, height, settings_.squarePixels);
  // Only the bars beside the picture are cleared; the picture covers the rest.
  const int right = place.x + place.width;
  const int bottom = place.y + place.height;
  const SDL_Rect bars[] = {{0, 0, width, place.y},
                           {0, bottom, width, height - bottom},
                           {0, place.y, place.x, place.height},
                           {right, place.y, width - right, place.height}};
  for (const SDL_Rect& bar : bars) {
    if (bar.w > 0 && bar.h > 0) SDL_RenderFillRect(renderer_, &bar);
  }
  SDL_SetTextureScaleMode(frame_,
                          place.sharpScale > 0 ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
  const SDL_Rect target{place.x, place.y, place.width, place.height};
  SDL_RenderCopy(renderer_, frame_, nullptr, &target);
  SDL_RenderPresent(renderer_);
}

}  // namespace host
