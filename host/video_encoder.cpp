#include "host/video_encoder.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <system_error>

extern char** environ;

namespace host {

namespace {

// A pipe write end holds this much unread data before writes wait for ffmpeg.
constexpr std::size_t queueLimitBytes = 8u << 20;
constexpr int pipeBytes = 1 << 20;
// These numbers appear in ffmpeg's arguments as pipe:3 and pipe:4, and the constructor's dup2
// actions must put the read ends there.
constexpr int videoFd = 3;
constexpr int audioFd = 4;
// Our own descriptors sit above the ones the child's inputs get.
constexpr int firstOwnFd = 10;

using Clock = std::chrono::steady_clock;
// How often a wait for ffmpeg looks whether it ended, said something or the
// run is being stopped.
constexpr int pollMilliseconds = 100;
// ffmpeg that wrote an error line (with -loglevel error it writes no other),
// or a run being stopped, and then reads nothing for this long is given up.
constexpr auto stalledAfterError = std::chrono::seconds(1);
// ffmpeg that reads nothing for this long without a word is given up too: it
// reads each stream within milliseconds when it works.
constexpr auto stalledSilently = std::chrono::seconds(15);
// An ffmpeg that does not end this long after its inputs are closed, when it
// failed or the run is being stopped, is killed.
constexpr auto endGrace = std::chrono::milliseconds(500);

int liftDescriptor(int fd) {
  // Without the lift, a sound read end that happened to be 3 would be overwritten by the video
  // pipe before it was copied to 4. Close-on-exec keeps the write ends out of ffmpeg, which would
  // otherwise hold its own inputs open and never see their end.
  const int lifted = fcntl(fd, F_DUPFD_CLOEXEC, firstOwnFd);
  close(fd);
  if (lifted < 0) throw std::system_error(errno, std::generic_category(), "fcntl");
  return lifted;
}

// Writes to a pipe whose reader died must fail with EPIPE, not end the
// program; a handler already there (a run's stop signals) stays.
void ignoreBrokenPipes() {
  struct sigaction current {};
  sigaction(SIGPIPE, nullptr, &current);
  if (current.sa_handler != SIG_DFL) return;
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, nullptr);
}

std::string lowerExtension(const std::filesystem::path& path) {
  std::string ext = path.extension().string();
  // Lower case makes "film.MKV" match ".mkv". The unsigned char matters because tolower is
  // undefined for negative values.
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext;
}

}  // namespace

std::optional<VideoFormat> videoFormatFor(const std::filesystem::path& path) {
  const std::string ext = lowerExtension(path);
  if (ext == ".mkv") return VideoFormat::lossless;
  if (ext == ".mp4") return VideoFormat::small;
  return std::nullopt;
}

std::vector<std::string> ffmpegArguments(const std::filesystem::path& out, VideoFormat format,
                                         const VideoSettings& s) {
  // Order carries meaning here: ffmpeg applies options to the next input or output named after
  // them, so each input's settings stand before its own -i and the codec settings before the
  // output path.
  std::vector<std::string> args = {
      "-hide_banner", "-loglevel", "error", "-nostdin", "-y",
      // Input 0: the frames, at the screen's own refresh rate. Raw inputs
      // need no probing; probing one would stall the other's pipe.
      "-probesize", "32", "-analyzeduration", "0", "-f", "rawvideo", "-pixel_format", "rgb24",
      "-video_size", std::to_string(s.width) + "x" + std::to_string(s.height), "-framerate",
      std::to_string(s.frameRateNum) + "/" + std::to_string(s.frameRateDen), "-thread_queue_size",
      "1024", "-i", "pipe:" + std::to_string(videoFd),
      // Input 1: the sound.
      "-probesize", "32", "-analyzeduration", "0", "-f", "s16le", "-ar",
      std::to_string(s.soundRateHz), "-ac", "2", "-thread_queue_size", "1024", "-i",
      "pipe:" + std::to_string(audioFd), "-map", "0:v:0", "-map", "1:a:0",
      // The monitor showed 320x200 as 4:3.
      "-aspect", "4:3"};
  // In the small format a 320x200 picture becomes 640x400, so each original pixel fills one 2x2
  // block, the area that shares a colour sample in yuv420p.
  if (format == VideoFormat::lossless) {
    args.insert(args.end(), {"-c:v", "ffv1", "-level", "3", "-slices", "24", "-pix_fmt", "bgr0",
                             "-c:a", "flac"});
  } else {
    // Doubling the pixels first keeps the chroma subsampling off their edges.
    args.insert(args.end(), {"-vf",
                             "scale=" + std::to_string(2 * s.width) + ":" +
                                 std::to_string(2 * s.height) + ":flags=neighbor",
                             "-c:v", "libx264", "-preset", "veryfast", "-crf", "20", "-pix_fmt",
                             "yuv420p", "-c:a", "aac", "-b:a", "160k", "-movflags", "+faststart"});
  }
  args.push_back(out.string());
  return args;
}

VideoEncoder::VideoEncoder(const std::filesystem::path& out, VideoFormat format,
                           const VideoSettings& settings, StopQuery stopping)
    : out_(out),
      frameBytes_(3u * static_cast<std::size_t>(settings.width * settings.height)),
      stopping_(std::move(stopping)) {
  ignoreBrokenPipes();
  int videoPipe[2];
  int audioPipe[2];
  if (pipe(videoPipe) != 0) throw std::system_error(errno, std::generic_category(), "pipe");
  if (pipe(audioPipe) != 0) {
    close(videoPipe[0]);
    close(videoPipe[1]);
    throw std::system_error(errno, std::generic_category(), "pipe");
  }
  const int videoRead = liftDescriptor(videoPipe[0]);
  video_.fd = liftDescriptor(videoPipe[1]);
  const int audioRead = liftDescriptor(audioPipe[0]);
  audio_.fd = liftDescriptor(audioPipe[1]);
  for (const int fd : {video_.fd, audio_.fd}) {
    fcntl(fd, F_SETPIPE_SZ, pipeBytes);  // a larger buffer where allowed; fine without
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  }

  std::string logPattern = (std::filesystem::temp_directory_path() / "ffmpeg-log-XXXXXX").string();
  const int log = mkostemp(logPattern.data(), O_CLOEXEC);
  if (log >= 0) {
    unlink(logPattern.c_str());
    errorLog_ = liftDescriptor(log);
  }

  const std::vector<std::string> args = ffmpegArguments(out, format, settings);
  std::vector<char*> argv;
  std::string program = "ffmpeg";
  argv.push_back(program.data());
  std::vector<std::string> copies = args;
  for (auto& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  if (errorLog_ >= 0) {
    posix_spawn_file_actions_adddup2(&actions, errorLog_, 2);
  } else {
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  }
  posix_spawn_file_actions_adddup2(&actions, videoRead, videoFd);
  posix_spawn_file_actions_adddup2(&actions, audioRead, audioFd);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  // In a process group of its own, ffmpeg does not see the terminal's Ctrl+C:
  // the run ends its streams itself, so the file is finished with what was made.
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
  const int spawned =
      posix_spawnp(&child_, program.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  close(videoRead);
  close(audioRead);
  if (spawned != 0) {
    child_ = -1;
    closeStreams();
    if (errorLog_ >= 0) close(errorLog_);
    throw std::runtime_error(std::string("cannot start ffmpeg (") + std::strerror(spawned) +
                             "); it comes with Debian's ffmpeg package");
  }
}

VideoEncoder::~VideoEncoder() {
  closeStreams();
  if (child_ > 0) {
    kill(child_, SIGKILL);
    waitpid(child_, nullptr, 0);
  }
  if (!finished_) {
    std::error_code ignored;
    std::filesystem::remove(out_, ignored);
  }
  if (errorLog_ >= 0) close(errorLog_);
}

// rgb must hold frameBytes_ bytes, which is 3 * 64000 = 192000 for a 320x200 picture.
void VideoEncoder::addFrame(const std::uint8_t* rgb) {
  queue(video_, rgb, frameBytes_);
}

void VideoEncoder::addSound(const std::int16_t* stereo, std::size_t frames) {
  // A stereo frame is two 16-bit samples, four bytes: 735 frames make 2940 bytes.
  queue(audio_, stereo, 4 * frames);
}

void VideoEncoder::queue(Stream& stream, const void* data, std::size_t bytes) {
  if (child_ < 0) throw std::logic_error("the video file is already finished");
  const auto* p = static_cast<const std::uint8_t*>(data);
  stream.pending.insert(stream.pending.end(), p, p + bytes);
  pump(SIZE_MAX);
}

bool VideoEncoder::backlogged() const {
  const auto over = [](const Stream& s) { return s.pending.size() - s.sent > queueLimitBytes; };
  return over(video_) || over(audio_);
}

void VideoEncoder::waitWhileBacklogged() {
  if (child_ < 0) throw std::logic_error("the video file is already finished");
  pump(queueLimitBytes);
}

void VideoEncoder::pump(std::size_t limit) {
  auto progress = Clock::now();
  for (;;) {
    bool waiting = false;
    pollfd fds[2];
    nfds_t count = 0;
    for (Stream* s : {&video_, &audio_}) {
      if (s->fd < 0) continue;
      while (s->sent < s->pending.size()) {
        const ssize_t n = write(s->fd, s->pending.data() + s->sent, s->pending.size() - s->sent);
        if (n > 0) {
          s->sent += static_cast<std::size_t>(n);
          progress = Clock::now();
        } else if (n < 0 && errno == EINTR) {
          continue;
        } else if (n < 0 && errno == EAGAIN) {
          break;
        } else {
          fail("ffmpeg stopped reading");
        }
      }
      if (s->sent == s->pending.size() || s->sent > queueLimitBytes) {
        s->pending.erase(s->pending.begin(),
                         s->pending.begin() + static_cast<std::ptrdiff_t>(s->sent));
        s->sent = 0;
      }
      if (!s->pending.empty()) {
        if (s->pending.size() - s->sent > limit) waiting = true;
        fds[count++] = pollfd{s->fd, POLLOUT, 0};
      } else if (ending_) {
        // ffmpeg may be waiting on this input while the other still fills:
        // its end must reach ffmpeg now, not after the other is drained.
        close(s->fd);
        s->fd = -1;
      }
    }
    if (!waiting) return;
    const int ready = poll(fds, count, pollMilliseconds);
    if (ready < 0 && errno != EINTR) fail("poll");
    if (ready != 0) continue;
    if (childEnded()) fail("ffmpeg ended before its input did");
    const auto still = Clock::now() - progress;
    if (still >= stalledAfterError && (hasErrorLine() || (stopping_ && stopping_())))
      fail("ffmpeg stopped reading");
    if (still >= stalledSilently) fail("ffmpeg read nothing for 15 s");
  }
}

bool VideoEncoder::childEnded() {
  if (child_ <= 0) return true;
  int status = 0;
  const pid_t ended = waitpid(child_, &status, WNOHANG);
  if (ended != child_) return false;
  child_ = -1;
  childStatus_ = status;
  return true;
}

bool VideoEncoder::hasErrorLine() const {
  return errorLog_ >= 0 && lseek(errorLog_, 0, SEEK_END) > 0;
}

void VideoEncoder::waitForChild(bool giveUp) {
  const auto since = Clock::now();
  while (!childEnded()) {
    if (giveUp || (stopping_ && stopping_()) || hasErrorLine()) {
      if (Clock::now() - since >= endGrace) {
        kill(child_, SIGKILL);
        while (waitpid(child_, &childStatus_, 0) < 0 && errno == EINTR) {
        }
        child_ = -1;
        return;
      }
    }
    poll(nullptr, 0, 10);
  }
}

void VideoEncoder::finish() {
  if (child_ < 0) throw std::logic_error("the video file is already finished");
  ending_ = true;
  pump(0);
  closeStreams();
  waitForChild(false);
  const int status = childStatus_;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::error_code ignored;
    std::filesystem::remove(out_, ignored);
    throw std::runtime_error("ffmpeg failed: " + lastErrorLine());
  }
  finished_ = true;
}

void VideoEncoder::closeStreams() {
  for (Stream* s : {&video_, &audio_}) {
    if (s->fd >= 0) close(s->fd);
    // The -1 makes a second call harmless and tells pump to skip the stream.
    s->fd = -1;
  }
}

void VideoEncoder::fail(const std::string& what) {
  closeStreams();
  // Its message may still be on its way: it gets a moment to end by itself.
  waitForChild(true);
  std::error_code ignored;
  std::filesystem::remove(out_, ignored);
  throw std::runtime_error(what + ": " + lastErrorLine());
}

std::string VideoEncoder::lastErrorLine() const {
  if (errorLog_ < 0) return "no message";
  const off_t size = lseek(errorLog_, 0, SEEK_END);
  // Only the last 4096 bytes are read, so a longer last line loses its beginning.
  const off_t from = std::max<off_t>(0, size - 4096);
  std::string text(static_cast<std::size_t>(size - from), '\0');
  const ssize_t n = pread(errorLog_, text.data(), text.size(), from);
  text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  // Trailing line ends are already gone, so a log of "a", newline, "b", newline yields "b" and not
  // an empty line.
  const auto cut = text.find_last_of('\n');
  std::string line = cut == std::string::npos ? text : text.substr(cut + 1);
  return line.empty() ? "no message" : line;
}

}  // namespace host
