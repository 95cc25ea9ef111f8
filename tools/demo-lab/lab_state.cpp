/*
 * Turns a state folder into a LabState and back, one raw file per buffer or table plus vars.json
 * for the scalar words. Reading insists on exact file sizes and on integers that fit their
 * variables, and reports violations as BadFile, so a caller gets either a complete state or an
 * exception. Both directions go through forEachWord, which keeps the JSON names and the variables
 * paired in one place. Wave words are stored low byte first whatever the host's byte order.
 */
#include "tools/demo-lab/lab_state.h"

#include <fstream>
#include <iterator>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <type_traits>

namespace lab {

namespace {

std::vector<std::uint8_t> readExactly(const std::filesystem::path& path, std::size_t size) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw BadFile("cannot read " + path.string());
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
  // The callers copy and index by the size they asked for, so a short file must stop here; a
  // longer one is refused as well.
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

// T is the variable's own type and sets the upper limit: for a 16-bit unsigned word 65535 passes
// and 65536 throws. A JSON number written as 3.0 is a float and is refused too.
template <typename T>
T field(const nlohmann::json& vars, const char* name, const std::filesystem::path& path) {
  const auto found = vars.find(name);
  if (found == vars.end() || !found->is_number_integer()) {
    throw BadFile(path.string() + ": \"" + name + "\" is missing or not an integer");
  }
  const auto value = found->get<std::int64_t>();
  // A JSON integer above the signed 64-bit maximum turns negative in the conversion, so the first
  // half of this test catches it.
  if (value < 0 || value > static_cast<std::int64_t>(std::numeric_limits<T>::max())) {
    throw BadFile(path.string() + ": \"" + name + "\" is out of range");
  }
  return static_cast<T>(value);
}

// The words of vars.json, in the order the file lists them. The binding names
// every field of ShowVariables: one added there stops the build here until the
// folder has a place for it.
template <typename Vars, typename Visit>
void forEachWord(Vars& vars, Visit visit) {
  // The names bind by position, not by field name, so their order must follow the declaration
  // order in ShowVariables. Those not visited below are bound only to complete the list.
  [[maybe_unused]] auto& [palette, low, high, packedResult, waves, first, second, choice, offsets,
                          seed, shift] = vars;
  visit("phase1", first);
  visit("phase2", second);
  visit("sceneChoice", choice);
  visit("randomLow", low);
  visit("randomHigh", high);
  visit("lcgSeed", seed);
  visit("squareShift", shift);
}

}  // namespace

LabState readState(const std::filesystem::path& folder) {
  LabState state;
  state.screen = readExactly(folder / "screen.bin", bufferBytes);
  state.back = readExactly(folder / "back.bin", bufferBytes);
  state.picture = readExactly(folder / "picture.bin", bufferBytes);
  state.scratch = readExactly(folder / "scratch.bin", bufferBytes);
  const auto palette = readExactly(folder / "palette.bin", sizeof state.vars.workPalette);
  const auto dac = readExactly(folder / "dac.bin", state.dac.size());
  std::copy(palette.begin(), palette.end(), state.vars.workPalette);
  std::copy(dac.begin(), dac.end(), state.dac.begin());
  auto& waves = state.vars.waveTables;
  const auto wave = readExactly(folder / "wave.bin", sizeof waves);
  for (std::size_t i = 0; i < std::size(waves); ++i) {
    // The low byte comes first: 0x34, 0x12 gives 0x1234, and 0xFF, 0xFF gives 0xFFFF, which the
    // cast turns into -1.
    waves[i] = static_cast<std::int16_t>(wave[2 * i] | wave[2 * i + 1] << 8);
  }

  const auto varsPath = folder / "vars.json";
  std::ifstream in(varsPath);
  if (!in) throw BadFile("cannot read " + varsPath.string());
  // With exceptions switched off, malformed text yields a discarded value. That is no object, so
  // the next test reports syntax errors as well.
  const nlohmann::json vars = nlohmann::json::parse(in, nullptr, false);
  if (!vars.is_object()) throw BadFile(varsPath.string() + " is not a JSON object");
  forEachWord(state.vars, [&](const char* name, auto& word) {
    // decltype(word) is a reference type; the reference has to go before field() can use it for
    // numeric limits and as a return type.
    word = field<std::remove_reference_t<decltype(word)>>(vars, name, varsPath);
  });
  return state;
}

void writeState(const LabState& state, const std::filesystem::path& folder,
                std::optional<int> frames) {
  // The error_code overload reports failure without throwing its own exception type, so it can
  // become a BadFile. A folder that already exists is no error.
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) throw BadFile("cannot create " + folder.string() + ": " + error.message());
  writeBytes(folder / "screen.bin", state.screen.data(), state.screen.size());
  writeBytes(folder / "back.bin", state.back.data(), state.back.size());
  writeBytes(folder / "picture.bin", state.picture.data(), state.picture.size());
  writeBytes(folder / "scratch.bin", state.scratch.data(), state.scratch.size());
  writeBytes(folder / "palette.bin", state.vars.workPalette, sizeof state.vars.workPalette);
  writeBytes(folder / "dac.bin", state.dac.data(), state.dac.size());
  const auto& waves = state.vars.waveTables;
  std::vector<std::uint8_t> wave(sizeof waves);
  for (std::size_t i = 0; i < std::size(waves); ++i) {
    // Going through the unsigned type gives plain bit patterns to split: -2 becomes 0xFFFE and is
    // stored as 0xFE, 0xFF.
    const auto word = static_cast<std::uint16_t>(waves[i]);
    wave[2 * i] = static_cast<std::uint8_t>(word);
    wave[2 * i + 1] = static_cast<std::uint8_t>(word >> 8);
  }
  writeBytes(folder / "wave.bin", wave.data(), wave.size());

  // The ordered variant keeps insertion order, so the file lists the words as forEachWord visits
  // them; the plain json type would sort the keys.
  nlohmann::ordered_json vars;
  forEachWord(state.vars, [&](const char* name, const auto& word) { vars[name] = word; });
  // readState() does not look at this key, so a written folder can serve as the next run's start.
  if (frames) vars["frames"] = *frames;
  std::ofstream out(folder / "vars.json");
  out << vars.dump() << '\n';
  if (!out) throw BadFile("cannot write " + (folder / "vars.json").string());
}

}  // namespace lab
