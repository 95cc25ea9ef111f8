// The show's command line and the card's configuration from arbitrary bytes.
// An even first byte makes the rest a command line (arguments between zero
// bytes): whatever it parses to, every time it gives must turn into clock
// time without overflow, and a time of day must be a real one. An odd first
// byte makes the rest the DOS environment block (byte 1 bit 0 set: the
// value of one ULTRASND entry in an otherwise plain block): the card's port
// must be none or one of 210h..260h, and DMA and IRQ what a field of one
// digit, or of 1 and a digit, can say.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_machine.h"
#include "host/run_options.h"
#include "host/show_run.h"
#include "player/module_player.h"
#include "player/ultrasnd.h"

namespace {

void commandLine(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> words{"demo"};
  std::string word;
  for (std::size_t i = 0; i < size && words.size() < 24; ++i) {
    if (data[i] == 0) {
      words.push_back(word);
      word.clear();
    } else {
      word += static_cast<char>(data[i]);
    }
  }
  words.push_back(word);
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  CLI::App app{"fuzz", "demo"};
  host::ShowOptions options;
  host::addShowOptions(app, options);
  try {
    app.parse(static_cast<int>(words.size()), argv.data());
  } catch (const CLI::ParseError&) {
    return;
  }
  const platform::Time hold = host::secondsToTime(options.escHold);
  for (const double at : options.escPresses) {
    if (host::secondsToTime(at) < 0 || host::secondsToTime(at) + hold < hold) std::abort();
  }
  if (options.seconds && host::secondsToTime(*options.seconds) <= 0) std::abort();
  if (options.run.timeOfDay) {
    const auto t = host::parseTimeOfDay(*options.run.timeOfDay);
    if (!t || t->hours > 23 || t->minutes > 59 || t->seconds > 59 || t->hundredths > 99)
      std::abort();
  }
  host::machineConfig(options.run);
}

void environment(FuzzMachine& fuzz, const std::uint8_t* data, std::size_t size) {
  // The block runs up to the program prefix; the prefix (and its pointer to
  // the block) stays as it is.
  constexpr std::size_t room = (platform::Dos::pspSegment - platform::Dos::environmentSegment) * 16;
  std::uint8_t* block = fuzz.machine().memory().segment(platform::Dos::environmentSegment);
  std::vector<std::uint8_t> saved(block, block + room);
  std::fill(block, block + room, 0);
  if (size > 0 && (data[0] & 1)) {
    constexpr char entry[] = "PATH=C:\\\0ULTRASND=";
    std::memcpy(block, entry, sizeof entry - 1);
    std::memcpy(block + sizeof entry - 1, data + 1,
                std::min(size - 1, room - (sizeof entry - 1) - 2));
  } else {
    std::memcpy(block, data, std::min(size, room - 2));
  }
  const std::uint16_t port = ultrasndPort();
  const std::uint8_t dma = ultrasndDma();
  const std::uint8_t irq = ultrasndIrq();
  setCardPort(port);
  setCardDma(dma);
  setCardIrq(irq);
  std::memcpy(block, saved.data(), room);
  if (port != 0 && (port < 0x210 || port > 0x260 || (port & 0xF) != 0)) std::abort();
  if (dma > 19 || irq > 19) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static FuzzMachine fuzz;
  if (size < 1 || size > 4096) return 0;
  if (data[0] & 1) {
    environment(fuzz, data + 1, size - 1);
  } else {
    commandLine(data + 1, size - 1);
  }
  return 0;
}
