/*
 * Builds the emulated PC for a lab run and copies a LabState into and out of it. The constructor
 * points the show's shared screen and buffer pointers at the machine's memory; load and save work
 * through those pointers, so they need a constructed machine and one that is alone in using them.
 */
#include "tools/demo-lab/lab_machine.h"

#include <algorithm>

#include "platform/pc.h"
#include "platform/vga.h"
#include "screen/primitives.h"
#include "state/show_state.h"

namespace lab {

namespace {

// A paragraph is 16 bytes, so this is 65536 bytes, one full segment.
constexpr std::uint16_t segmentParagraphs = 0x1000;

std::uint8_t* allocateSegment() {
  const auto block = pc::dos().allocate(segmentParagraphs);
  if (!block.ok()) throw std::runtime_error("no memory for the work buffers");
  return pc::memoryAt(block.value);
}

}  // namespace

platform::Machine::Config LabMachine::configFor(const std::filesystem::path& dataFolder) {
  platform::Machine::Config config;
  config.dos.dataDir = dataFolder;
  config.idealPacing = false;
  return config;
}

LabMachine::LabMachine(const std::filesystem::path& dataFolder)
    : machine_(configFor(dataFolder)), binding_(machine_) {
  resetShowState();
  pc::setVideoMode(platform::vgaGraphicsMode);
  screen = pc::videoMemory();
  backBuffer = allocateSegment();
  pictureBuffer = allocateSegment();
  scratchBuffer = allocateSegment();
}

LabMachine::~LabMachine() {
  // This runs before machine_ is destroyed, so the shared pointers never outlast the memory they
  // point to.
  showState.buffers = ShowBuffers{};
}

void LabMachine::load(const LabState& state) {
  std::copy(state.screen.begin(), state.screen.end(), screen);
  std::copy(state.back.begin(), state.back.end(), backBuffer);
  std::copy(state.picture.begin(), state.picture.end(), pictureBuffer);
  std::copy(state.scratch.begin(), state.scratch.end(), scratchBuffer);
  showState.variables = state.vars;
  // The index is set once: the VGA moves to the next colour after every three components.
  pc::outPort8(platform::vgaDacWriteIndexPort, 0);
  for (const std::uint8_t component : state.dac) pc::outPort8(platform::vgaDacDataPort, component);
}

LabState LabMachine::save() {
  LabState state;
  std::copy_n(screen, bufferBytes, state.screen.begin());
  std::copy_n(backBuffer, bufferBytes, state.back.begin());
  std::copy_n(pictureBuffer, bufferBytes, state.picture.begin());
  std::copy_n(scratchBuffer, bufferBytes, state.scratch.begin());
  const auto& dac = machine_.vga().dac();
  std::copy(dac.begin(), dac.end(), state.dac.begin());
  state.vars = showState.variables;
  return state;
}

}  // namespace lab
