/*
 * Wraps the DOS file and memory calls of a load so that each answers a plain bool, with file
 * positions counted from startOffset.
 */
#include "player/module_file.h"

#include "platform/pc.h"
#include "player/player_state.h"

bool seekModule(std::uint16_t handle, std::uint32_t offset) {
  const std::uint32_t target = startOffset + offset;
  // The seek distance is signed, so a larger target would turn negative.
  if (target > 0x7FFFFFFF) return false;
  return pc::dos().seek(handle, static_cast<std::int32_t>(target), 0).ok();
}

bool readModule(std::uint16_t handle, std::uint8_t* dest, std::uint16_t count) {
  const auto read = pc::dos().read(handle, dest, count);
  return read.ok() && read.value == count;
}

bool allocateLargestBlock(std::uint16_t& segment, std::uint16_t& paragraphs) {
  platform::Dos& dos = pc::dos();
  // Asking for 0xFFFF paragraphs is meant to fail: the failure's value is the largest free size.
  auto block = dos.allocate(0xFFFF);
  paragraphs = 0xFFFF;
  if (!block.ok()) {
    paragraphs = block.value;
    block = dos.allocate(paragraphs);
    if (!block.ok()) return false;
  }
  segment = block.value;
  return true;
}
