/*
 * Binds command-line options to the fields of RunOptions and ShowOptions, and turns the run
 * options into a machine configuration. addShowOptions() registers the run options first through
 * addRunOptions(), then adds its own to the same parser. CLI11 writes into the bound fields while
 * it parses, so the options object must outlive the parse. machineConfig() comes after that and
 * relies on the checks made there.
 */
#include "host/run_options.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "host/command_line.h"
#include "host/data_search.h"
#include "host/video_encoder.h"

namespace host {

// A CLI11 validator reports success with an empty string and failure with the message. With low 0
// excluded and high 1e6, "0" is refused with "expected a number above 0 and at most 1000000". The
// limits are captured by value because the validator outlives this call.
CLI::Validator numberInRange(double low, bool lowIncluded, double high) {
  return CLI::Validator(
      [=](const std::string& text) {
        double value = 0;
        // Text that is no number fails the cast; NaN passes it but fails the comparisons, so it is
        // refused as well.
        const bool ok = CLI::detail::lexical_cast(text, value) &&
                        (lowIncluded ? value >= low : value > low) && value <= high;
        if (ok) return std::string();
        // Two numbers of 22 characters, the longest %.15g writes, still fit with the words around
        // them.
        char message[96];
        std::snprintf(message, sizeof message, "expected a number %s %.15g and at most %.15g",
                      lowIncluded ? "of at least" : "above", low, high);
        return std::string(message);
      },
      "");
}

void addRunOptions(CLI::App& app, RunOptions& options) {
  // The empty description on the folder check keeps CLI11's own wording for it out of the help
  // text.
  app.add_option("--data", options.dataDir, dataSearchDescription())
      ->type_name("DIR")
      ->check(notStandardStream("the data is a folder"))
      ->check(CLI::ExistingDirectory.description(""));
  app.add_option("--port-log", options.portLog, "write every port access to FILE")
      ->type_name("FILE");
  addLogOptions(app, options.log);
  // The check only tests the text; the field keeps the string, and machineConfig() parses it
  // again.
  app.add_option("--time", options.timeOfDay, "time of day at start (12:34:56.78)")
      ->type_name("HH:MM:SS.hh")
      ->check([](const std::string& text) {
        return parseTimeOfDay(text) ? std::string() : std::string("expected HH:MM:SS.hh");
      });
  app.add_option("--ultrasnd", options.ultrasnd,
                 "the ULTRASND value the show sees (the host's, else 220,1,1,5,5)")
      ->type_name("VALUE");
  // The upper limit of 2^20 MiB keeps the later shift to bytes at 2^40 or less, far inside 64
  // bits.
  app.add_option("--drive-c", options.driveCMiB,
                 "what drive C: holds, in MiB (64); a write past it fails as on a full disk")
      ->type_name("MIB")
      ->check(CLI::Range(std::uint64_t{1}, maxDriveCMiB).description(""));
  app.add_flag("--raw-sum", options.rawSum,
               "the card's sound as the chip sums it, without the line output's DC-blocking "
               "filter (for comparisons)");
}

platform::Machine::Config machineConfig(const RunOptions& options) {
  platform::Machine::Config config;
  // Resolved against the working directory at this call, so the default "." becomes a full path.
  config.dos.dataDir = std::filesystem::absolute(options.dataDir);
  if (options.ultrasnd) {
    // A variable that is set but empty still counts as the host's value; with none set, the
    // configuration keeps its default.
    config.dos.ultrasnd = *options.ultrasnd;
  } else if (const char* value = std::getenv("ULTRASND")) {
    config.dos.ultrasnd = value;
  }
  // Dereferenced without a test: a time that reaches this line must be one parseTimeOfDay()
  // accepts, also when the options were filled in without a command line.
  if (options.timeOfDay) config.dos.startTime = *parseTimeOfDay(*options.timeOfDay);
  config.log = logConfig(options.log);
  config.portLogPath = options.portLog;
  // MiB to bytes: 64 becomes 67108864.
  config.dos.driveCBytes = options.driveCMiB << 20;
  config.cardSound.rawSum = options.rawSum;
  return config;
}

void addShowOptions(CLI::App& app, ShowOptions& options) {
  addRunOptions(app, options.run);
  app.add_option("--record", options.record,
                 "render the whole show in emulated time into a video file with its sound: "
                 ".mkv is lossless (FFV1, FLAC), .mp4 small (H.264, AAC)")
      ->type_name("FILE")
      ->check(notStandardStream("a video file is finished by seeking back in it"))
      ->check([](const std::string& path) {
        return videoFormatFor(path) ? std::string() : std::string("FILE must end in .mkv or .mp4");
      });
  // No standard-stream check as on the other outputs here, because "-" is a valid target.
  app.add_option("--wav", options.wav,
                 "write the show's sound to a 16-bit stereo WAV file (- standard output)")
      ->type_name("FILE");
  app.add_option("--hashes", options.hashes,
                 "write one line per vertical retrace: index order row hash")
      ->type_name("FILE")
      ->check(notStandardStream("name a file, or /dev/stdout"));
  app.add_flag("--report", options.report,
               "after the show, print for each timeline step its orders, seconds, frames, the "
               "share of changing frames and the levels its scenes read");
  app.add_option("--frames", options.framesDir, "write the frames as PNG files into DIR")
      ->type_name("DIR")
      ->check(notStandardStream("the frames go into a folder"));
  // Zero is refused since N counts frames from one picture to the next; the top, 2^30, still fits
  // an int.
  app.add_option("--every", options.every, "with --frames, write every N-th frame (1)")
      ->type_name("N")
      ->check(CLI::Range(1, 1 << 30).description(""));
  // Repeated uses add to the vector, and the check runs on each value. Zero is allowed here, a
  // press at power-on, while --esc-hold and --seconds must be above it.
  app.add_option("--press-esc-at", options.escPresses,
                 "press Esc at SECONDS of emulated time (may be given more than once)")
      ->type_name("SECONDS")
      ->check(numberInRange(0, true, maxOptionSeconds));
  app.add_option("--esc-hold", options.escHold, "how long each scripted Esc press lasts (0.1)")
      ->type_name("SECONDS")
      ->check(numberInRange(0, false, maxOptionSeconds));
  app.add_option("--seconds", options.seconds, "stop the show after SECONDS of emulated time")
      ->type_name("SECONDS")
      ->check(numberInRange(0, false, maxOptionSeconds));
  app.add_flag("--fullscreen", options.fullscreen, "start in fullscreen (Alt+Enter, F11 toggle)");
  app.add_flag("--square-pixels", options.squarePixels,
               "show 320x200 with square pixels instead of the monitor's 4:3");
  app.add_flag("--no-sound", options.noSound, "play silent, paced by the host's clock");
  app.add_flag("--reduce-flashing", options.reduceFlashing,
               "in the window and in the --record video, hold the picture back where it would "
               "flash more than 3 times a second over a quarter of the screen (the hashes, the "
               "frames' PNG files and the emulated screen stay as they are)");
  app.add_option("--screenshots", options.screenshotDir,
                 "folder for the screenshots that F12 takes, made if need be (the current "
                 "directory)")
      ->type_name("DIR")
      ->check(notStandardStream("the screenshots go into a folder"));
  // The five options named first are those ShowOptions::offline() tests; a new output option has
  // to be added in both places.
  app.footer(
      "Without --record, --wav, --hashes, --report or --frames the show plays in a window with "
      "sound. "
      "Keys go to the emulated keyboard; Esc shortens the running scene, Alt+Enter or F11 "
      "switch fullscreen, F12 saves a screenshot, closing the window ends the show. The window "
      "keeps these keys for itself: P or Pause pauses and resumes (picture and sound), Page Down "
      "and Page Up jump to the start of the next and the previous timeline step, Home to the "
      "start (a jump runs the show again from its start, silent and as fast as it goes, to "
      "there; Esc presses made before it are not repeated).");
}

}  // namespace host
