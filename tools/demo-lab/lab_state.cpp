#include "tools/demo-lab/lab_state.h"

#include <fstream>
#include <iterator>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>

namespace lab {

namespace {

std::vector<std::uint8_t> readExactly(const std::filesystem::path& path, std::size_t size) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw BadFile("cannot read " + path.string());
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
  if (bytes.size() != size) {
    throw BadFile(path.string() + " holds " + std::to_string(bytes.size()) + " bytes, not " +
                  std::to_string(size));
  }
  return bytes;
}

void writeBytes(const std::filesystem::path& path, const std::uint8_t* bytes, std::size_t size) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(size));
  if (!out) throw BadFile("cannot write " + path.string());
}

template <typename T>
T field(const nlohmann::json& vars, const char* name, const std::filesystem::path& path) {
  const auto found = vars.find(name);
  if (found == vars.end() || !found->is_number_integer()) {
    throw BadFile(path.string() + ": \"" + name + "\" is missing or not an integer");
  }
  const auto value = found->get<std::int64_t>();
  if (value < 0 || value > static_cast<std::int64_t>(std::numeric_limits<T>::max())) {
    throw BadFile(path.string() + ": \"" + name + "\" is out of range");
  }
  return static_cast<T>(value);
}

}  // namespace

LabState readState(const std::filesystem::path& folder) {
  LabState state;
  state.screen = readExactly(folder / "screen.bin", LabState::bufferBytes);
  state.back = readExactly(folder / "back.bin", LabState::bufferBytes);
  state.picture = readExactly(folder / "picture.bin", LabState::bufferBytes);
  state.scratch = readExactly(folder / "scratch.bin", LabState::bufferBytes);
  const auto palette = readExactly(folder / "palette.bin", 768);
  const auto dac = readExactly(folder / "dac.bin", 768);
  std::copy(palette.begin(), palette.end(), state.palette.begin());
  std::copy(dac.begin(), dac.end(), state.dac.begin());
  const auto wave = readExactly(folder / "wave.bin", 2 * LabState::waveEntries);
  for (std::size_t i = 0; i < LabState::waveEntries; ++i) {
    state.wave[i] = static_cast<std::int16_t>(wave[2 * i] | wave[2 * i + 1] << 8);
  }

  const auto varsPath = folder / "vars.json";
  std::ifstream in(varsPath);
  if (!in) throw BadFile("cannot read " + varsPath.string());
  const nlohmann::json vars = nlohmann::json::parse(in, nullptr, false);
  if (!vars.is_object()) throw BadFile(varsPath.string() + " is not a JSON object");
  state.vars.phase1 = field<std::uint16_t>(vars, "phase1", varsPath);
  state.vars.phase2 = field<std::uint16_t>(vars, "phase2", varsPath);
  state.vars.sceneChoice = field<std::uint16_t>(vars, "sceneChoice", varsPath);
  state.vars.randomLow = field<std::uint16_t>(vars, "randomLow", varsPath);
  state.vars.randomHigh = field<std::uint16_t>(vars, "randomHigh", varsPath);
  state.vars.lcgSeed = field<std::uint32_t>(vars, "lcgSeed", varsPath);
  state.vars.squareShift = field<std::uint16_t>(vars, "squareShift", varsPath);
  return state;
}

void writeState(const LabState& state, const std::filesystem::path& folder,
                std::optional<int> frames) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) throw BadFile("cannot create " + folder.string() + ": " + error.message());
  writeBytes(folder / "screen.bin", state.screen.data(), state.screen.size());
  writeBytes(folder / "back.bin", state.back.data(), state.back.size());
  writeBytes(folder / "picture.bin", state.picture.data(), state.picture.size());
  writeBytes(folder / "scratch.bin", state.scratch.data(), state.scratch.size());
  writeBytes(folder / "palette.bin", state.palette.data(), state.palette.size());
  writeBytes(folder / "dac.bin", state.dac.data(), state.dac.size());
  std::vector<std::uint8_t> wave(2 * LabState::waveEntries);
  for (std::size_t i = 0; i < LabState::waveEntries; ++i) {
    const auto word = static_cast<std::uint16_t>(state.wave[i]);
    wave[2 * i] = static_cast<std::uint8_t>(word);
    wave[2 * i + 1] = static_cast<std::uint8_t>(word >> 8);
  }
  writeBytes(folder / "wave.bin", wave.data(), wave.size());

  nlohmann::ordered_json vars;
  vars["phase1"] = state.vars.phase1;
  vars["phase2"] = state.vars.phase2;
  vars["sceneChoice"] = state.vars.sceneChoice;
  vars["randomLow"] = state.vars.randomLow;
  vars["randomHigh"] = state.vars.randomHigh;
  vars["lcgSeed"] = state.vars.lcgSeed;
  vars["squareShift"] = state.vars.squareShift;
  if (frames) vars["frames"] = *frames;
  std::ofstream out(folder / "vars.json");
  out << vars.dump() << '\n';
  if (!out) throw BadFile("cannot write " + (folder / "vars.json").string());
}

}  // namespace lab
