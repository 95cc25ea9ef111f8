#include "tools/demo-lab/lab_machine.h"

#include <algorithm>

#include "state/show_state.h"
#include "platform/pc.h"
#include "screen/primitives.h"

namespace lab {

namespace {

constexpr std::uint8_t graphicsMode = 0x13;
constexpr std::uint16_t segmentParagraphs = 0x1000;
constexpr std::uint16_t dacWriteIndex = 0x3C8;
constexpr std::uint16_t dacData = 0x3C9;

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
  pc::setVideoMode(graphicsMode);
  screen = pc::videoMemory();
  backBuffer = allocateSegment();
  pictureBuffer = allocateSegment();
  scratchBuffer = allocateSegment();
}

LabMachine::~LabMachine() {
  showState.buffers = ShowBuffers{};
}

void LabMachine::load(const LabState& state) {
  std::copy(state.screen.begin(), state.screen.end(), screen);
  std::copy(state.back.begin(), state.back.end(), backBuffer);
  std::copy(state.picture.begin(), state.picture.end(), pictureBuffer);
  std::copy(state.scratch.begin(), state.scratch.end(), scratchBuffer);
  showState.variables = state.vars;
  pc::outPort8(dacWriteIndex, 0);
  for (const std::uint8_t component : state.dac) pc::outPort8(dacData, component);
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
