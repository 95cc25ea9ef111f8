// The emulated PC: one board with its devices on one clock.
//
// Two threads may touch it. The show's thread runs the program: its port
// accesses, waits and DOS calls come through here. The clock's thread runs
// device events and interrupt handlers; in emulated time that is the show's
// own thread (a wait advances the clock), in real time it is the host's audio
// callback or a host timer calling advanceTo(). Both take the bus lock for
// every device access; the show's cli holds it until sti.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/bios.h"
#include "platform/card_mixer.h"
#include "platform/clock.h"
#include "platform/cpu.h"
#include "platform/device_log.h"
#include "platform/dma8237.h"
#include "platform/dos.h"
#include "platform/gf1.h"
#include "platform/keyboard.h"
#include "platform/memory.h"
#include "platform/pic8259.h"
#include "platform/pit8253.h"
#include "platform/port_bus.h"
#include "platform/vga.h"

namespace platform {

// What the screen showed when a vertical retrace began.
struct Frame {
  std::int64_t retrace;  // number of the retrace since power-on
  Time time;
  const std::uint8_t* pixels;  // screenBytes bytes
  const std::uint8_t* dac;     // dacBytes bytes, 6-bit values
};

// A wait of the show's thread was cut short because the machine is being
// switched off (the window was closed). Unwinds the show.
struct MachineStopped {};

class Machine {
 public:
  struct Config {
    Dos::Config dos;
    bool realTime = false;
    // A frame (one read of the keyboard port to the next) lasts at least until
    // the next vertical retrace, as it would on the machines the show was made
    // for; off, only the show's own retrace waits pace it.
    bool idealPacing = true;
    std::optional<std::string> portLogPath;
    // The sound card's base port; by default where the show reads it from the
    // DOS environment's ULTRASND (220h when it names none).
    std::optional<std::uint16_t> cardPort;
    std::uint32_t cardMemoryBytes = gf1MaxMemoryBytes;
    // What the card's sink hears: the line output, or the chip's own sum.
    Gf1Sound cardSound;
    // The devices whose events go to the device log, and where it goes.
    LogConfig log;
    // In emulated time: the card hands its sound over in pieces of its own
    // and up to where drainAudio() asks, not at every settled moment; with
    // more than one processor to run on, its line output and its sink run on
    // a thread of their own (CardMixer).
    bool mixOnOwnThread = false;
  };

  explicit Machine(Config config);
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  Clock& clock() { return clock_; }
  PortBus& bus() { return bus_; }
  Memory& memory() { return memory_; }
  Cpu& cpu() { return cpu_; }
  Vga& vga() { return vga_; }
  Keyboard& keyboard() { return keyboard_; }
  Dos& dos() { return dos_; }
  Pic8259& pic() { return pic_; }
  Pit8253& pit() { return pit_; }
  Dma8237& dma() { return dma_; }
  Gf1& gf1() { return gf1_; }
  // The face the BIOS's code runs on.
  const BiosMachine& bios() const { return bios_; }
  std::recursive_mutex& busLock() { return busLock_; }
  bool realTime() const { return config_.realTime; }
  // Ends the device log: the devices tell nothing more and its file is closed.
  void stopDeviceLog();

  // --- the show's thread ---
  // A handler runs with the bus lock held by its own thread and never waits:
  // its accesses go straight to the bus.
  std::uint8_t in8(std::uint16_t port) {
    return Cpu::inHandler() ? bus_.in8(port) : readAfterWait(port, false, nullptr);
  }
  void out8(std::uint16_t port, std::uint8_t value) {
    if (Cpu::inHandler()) {
      bus_.out8(port, value);
    } else {
      lockedOut8(port, value);
    }
  }
  std::uint16_t in16(std::uint16_t port);
  void out16(std::uint16_t port, std::uint16_t value);
  // BIOS interrupt 10h, AH = 0.
  void setVideoMode(std::uint8_t mode);
  // Lets time pass until t: in emulated time by advancing the clock, in real
  // time by sleeping until the clock's thread has got there.
  void waitUntil(Time t);
  // Lets time pass until the next event, but at least 1 ps and at most
  // `longest` or up to `limit`; returns the moment reached. One take of the
  // bus lock, where asking the clock and waiting take two.
  Time waitForNextEvent(Time limit, Time longest);

  // --- the clock's thread (real time) ---
  void advanceTo(Time t);

  // The card's frames from now on go to `sink` (nullptr: nowhere), once
  // every frame made before has reached the previous one. With the bus lock.
  void setAudioSink(Gf1::AudioSink sink);
  // Once this returns, the sink has every frame up to the clock's last
  // settled moment. Throws what the sink threw on the mixer's thread.
  void drainAudio();
  // Inside the sink: the moment at which the frames just handed over end.
  Time audioEnd() const;

  // --- any thread ---
  void stop();
  bool stopped() const { return stopped_.load(); }
  // Called on the show's thread for each retrace begun while mode 13h is on.
  void setFrameSink(std::function<void(const Frame&)> sink) { frameSink_ = std::move(sink); }
  void setIdealPacing(bool on) { config_.idealPacing = on; }
  // From emulated time to real time, on the show's thread outside its waits:
  // a run can go ahead as fast as it goes to a moment and play on from there,
  // once a clock thread moves the clock.
  void setRealTime(bool on) { config_.realTime = on; }
  // Why the show will find no sound card (ULTRASND unset, no port in it, or
  // nothing at the port it names), or nullopt when the card is there. Without
  // a card the replay runs silent on the PC's timer.
  std::optional<std::string> missingCardReason() const;
  // Why the card there cannot interrupt (ULTRASND names an IRQ its latch does
  // not offer), or nullopt. The replay then runs on the PC's timer.
  std::optional<std::string> unusableCardIrqReason() const;

 private:
  void bindLog(DeviceLog* log);
  void paceFrame();
  void observeRetraces();
  std::uint8_t readAfterWait(std::uint16_t port, bool word, std::uint16_t* wordValue);
  void lockedOut8(std::uint16_t port, std::uint8_t value);

  Config config_;
  std::recursive_mutex busLock_;
  Clock clock_;
  std::unique_ptr<DeviceLog> log_;
  PortBus bus_;
  Memory memory_;
  Cpu cpu_;
  Vga vga_;
  Keyboard keyboard_;
  Dos dos_;
  Pic8259 pic_;
  Pit8253 pit_;
  Dma8237 dma_;
  Gf1 gf1_;
  std::unique_ptr<CardMixer> mixer_;
  bool drainsCard_ = false;  // the card keeps its frames until drained or gathered
  BiosMachine bios_{memory_, cpu_,
                    [this](std::uint16_t port, std::uint8_t value) { out8(port, value); }};

  std::atomic<bool> stopped_{false};
  std::mutex waitMutex_;
  std::condition_variable clockMoved_;
  std::function<void(const Frame&)> frameSink_;
  Time lastPace_ = 0;
  std::int64_t retracesSeen_ = 0;
};

}  // namespace platform
