#include "tools/qzk/packer.h"

#include <algorithm>
#include <array>
#include <limits>
#include <vector>

#include "tools/qzk/code_set.h"
#include "tools/qzk/kept_table.h"
#include "tools/qzk/match_finder.h"
#include "tools/qzk/stream_writer.h"

namespace qzk {

namespace {

constexpr std::uint8_t signature[4] = {'Q', 'Z', 'K', 10};

// The decoder's window: it fills to 51000 bytes, then drops the oldest 1000
// whenever it is full again, so a rank scan sees only what is left.
constexpr std::uint32_t windowFull = 51000;
constexpr std::uint32_t windowSlide = 1000;

std::uint32_t windowStart(std::uint32_t position) {
  if (position < windowFull) return 0;
  return position - (windowFull - windowSlide + (position - windowFull) % windowSlide);
}

enum class Step : std::uint8_t { literal, rank, match };

struct Choice {
  Step step = Step::literal;
  std::uint16_t length = 1;
  std::uint16_t value = 0;  // the distance of a match, the rank of a rank code
};

// Bits per code, looked up by distance and by length, and the last length
// of each length's code.
struct CostTables {
  std::vector<std::uint8_t> distanceA;
  std::array<std::uint8_t, maxDistanceB + 1> distanceB{};
  std::vector<std::uint8_t> length;
  std::vector<std::uint16_t> lengthClassEnd;

  CostTables()
      : distanceA(maxDistanceA + 1u), length(maxLength + 1u), lengthClassEnd(maxLength + 1u) {
    for (unsigned d = 1; d <= maxDistanceA; ++d) {
      distanceA[d] = static_cast<std::uint8_t>(codeFor(distanceCodesA, d).bits());
    }
    for (unsigned d = 1; d <= maxDistanceB; ++d) {
      distanceB[d] = static_cast<std::uint8_t>(codeFor(distanceCodesB, d).bits());
    }
    for (unsigned l = 4; l <= maxLength; ++l) {
      length[l] = static_cast<std::uint8_t>(codeFor(lengthCodes, l).bits());
      lengthClassEnd[l] = codeFor(lengthCodes, l).last;
    }
  }
};

// The rank a rank code would need for each byte: how many different values
// occurred since that value last did; -1 where no rank code can give it. Only
// the first ranks of the list of values, most recent first, can be given, and
// moving a value to the front keeps them the first ranks of the whole list:
// so the list is kept only that long.
void recencyRanks(std::span<const std::uint8_t> data, std::vector<std::int8_t>& ranks) {
  sizeTable(ranks, data.size());
  std::array<std::uint8_t, rankLimit> order{};
  std::array<std::uint32_t, 256> last{};
  unsigned seen = 0;
  for (std::uint32_t p = 0; p < data.size(); ++p) {
    const std::uint8_t v = data[p];
    unsigned i = 0;
    while (i < seen && order[i] != v) ++i;
    ranks[p] = i < seen && last[v] >= windowStart(p) ? static_cast<std::int8_t>(i) : -1;
    if (i == seen && seen < rankLimit) ++seen;
    // A value not in the list pushes its last one out.
    const unsigned moved = std::min(i, rankLimit - 1);
    std::copy_backward(order.begin(), order.begin() + moved, order.begin() + moved + 1);
    order[0] = v;
    last[v] = p;
  }
}

// The position of the cheapest cost to the end among a range of positions,
// as the costs are filled in from the end backwards. Ties go to the farther
// position, which takes fewer codes.
class RangeMinimum {
 public:
  RangeMinimum(const std::vector<std::uint64_t>& costs, std::vector<std::uint32_t>& tree)
      : costs_(costs), tree_(tree) {
    while (leaves_ < costs.size()) leaves_ *= 2;
    fillTable(tree_, 2 * leaves_, none);
  }

  // Every position is set once. A node's best is the better of the one it had
  // and the new position; where the one it had stays, so does every node's
  // above it.
  void set(std::uint32_t position) {
    std::size_t i = leaves_ + position;
    tree_[i] = position;
    for (i /= 2; i > 0 && better(tree_[i], position) == position; i /= 2) tree_[i] = position;
  }

  // The best position in [first, last], all of them set.
  std::uint32_t best(std::uint32_t first, std::uint32_t last) const {
    std::uint32_t result = none;
    for (std::size_t lo = leaves_ + first, hi = leaves_ + last + 1; lo < hi; lo /= 2, hi /= 2) {
      if (lo & 1) result = better(result, tree_[lo++]);
      if (hi & 1) result = better(result, tree_[--hi]);
    }
    return result;
  }

 private:
  static constexpr std::uint32_t none = 0xFFFFFFFF;

  std::uint32_t better(std::uint32_t a, std::uint32_t b) const {
    if (a == none) return b;
    if (b == none) return a;
    if (costs_[a] != costs_[b]) return costs_[a] < costs_[b] ? a : b;
    return std::max(a, b);
  }

  const std::vector<std::uint64_t>& costs_;
  std::size_t leaves_ = 1;
  std::vector<std::uint32_t>& tree_;
};

}  // namespace

// What packing an input needs besides the input, kept from one to the next.
struct Packer::Tables {
  MatchFinder finder{maxDistanceA, maxLength};
  // The matches of every position, closest first for each length: position
  // p's are [firstMatch[p], firstMatch[p + 1]).
  std::vector<Match> matches;
  std::vector<std::uint32_t> firstMatch;
  std::vector<std::int8_t> ranks;
  std::vector<std::uint64_t> toEnd;  // the bits from each position to the end
  std::vector<Choice> choices;       // the first code of the cheapest way from each position
  std::vector<std::uint32_t> cheapestTree;
  std::vector<std::uint8_t> out;
};

namespace {

void findMatches(std::span<const std::uint8_t> data, Packer::Tables& t) {
  openTable(t.matches);
  sizeTable(t.firstMatch, data.size() + 1);
  t.finder.start(data);
  for (std::size_t p = 0; p < data.size(); ++p) {
    t.firstMatch[p] = static_cast<std::uint32_t>(t.matches.size());
    t.finder.next(t.matches);
  }
  t.firstMatch[data.size()] = static_cast<std::uint32_t>(t.matches.size());
  closeTable(t.matches);
}

// Fills in t.choices; returns the bits of the whole parse.
std::uint64_t cheapestParse(std::span<const std::uint8_t> data, Packer::Tables& t) {
  static const CostTables costs;
  // Lengths that cost the same are looked at one by one up to this many, as
  // a range beyond.
  constexpr std::uint32_t shortRange = 8;
  const auto n = static_cast<std::uint32_t>(data.size());
  findMatches(data, t);
  recencyRanks(data, t.ranks);
  // Each position's cost is written before any position before it reads it.
  std::vector<std::uint64_t>& toEnd = t.toEnd;
  sizeTable(toEnd, n + 1u);
  toEnd[n] = 0;
  sizeTable(t.choices, n);
  RangeMinimum cheapest(toEnd, t.cheapestTree);
  cheapest.set(n);

  for (std::uint32_t p = n; p-- > 0;) {
    Choice choice;
    std::uint64_t best = literalBits + toEnd[p + 1];
    if (t.ranks[p] >= 0 && rankBits + toEnd[p + 1] < best) {
      best = rankBits + toEnd[p + 1];
      choice = {Step::rank, 1, static_cast<std::uint16_t>(t.ranks[p])};
    }
    const auto consider = [&](std::uint64_t cost, std::uint32_t length, std::uint32_t distance) {
      if (cost > best) return;
      best = cost;
      choice = {Step::match, static_cast<std::uint16_t>(length),
                static_cast<std::uint16_t>(distance)};
    };
    const Match* m = t.matches.data() + t.firstMatch[p];
    const Match* matchesEnd = t.matches.data() + t.firstMatch[p + 1];
    if (m != matchesEnd) {
      // For each length the closest distance is the first match at least that long.
      if (m->distance <= maxDistanceB) {
        consider(codeTypeBits + costs.distanceB[m->distance] + toEnd[p + 2], 2, m->distance);
      }
      const std::uint32_t longest = matchesEnd[-1].length;
      // Lengths go in stretches of one cost: one distance, one length code.
      for (std::uint32_t length = 3; length <= longest;) {
        while (m->length < length) ++m;
        const std::uint32_t classEnd = length == 3 ? 3 : costs.lengthClassEnd[length];
        const std::uint32_t end = std::min<std::uint32_t>(m->length, classEnd);
        const std::uint64_t cost =
            codeTypeBits + costs.distanceA[m->distance] + (length == 3 ? 0 : costs.length[length]);
        if (end - length < shortRange) {
          for (std::uint32_t l = length; l <= end; ++l)
            consider(cost + toEnd[p + l], l, m->distance);
        } else {
          const std::uint32_t q = cheapest.best(p + length, p + end);
          consider(cost + toEnd[q], q - p, m->distance);
        }
        length = end + 1;
      }
    }
    toEnd[p] = best;
    t.choices[p] = choice;
    cheapest.set(p);
  }
  return toEnd[0];
}

void writeDistance(StreamWriter& out, const Code& code, std::uint32_t distance) {
  out.bits(code.prefix, code.prefixBits);
  out.bits(distance - code.offset, code.valueBits);
}

// Appends the stream of the cheapest parse to `stream`.
void writeStream(std::span<const std::uint8_t> data, Packer::Tables& t,
                 std::vector<std::uint8_t>& stream) {
  cheapestParse(data, t);
  stream.reserve(stream.size() + data.size() / 2 + 16);
  StreamWriter out(stream);
  for (std::size_t p = 0; p < data.size();) {
    const Choice& c = t.choices[p];
    switch (c.step) {
      case Step::literal:
        out.bits(0, 1);
        out.literal(data[p]);
        break;
      case Step::rank:
        out.bits(rankType, codeTypeBits);
        out.bits(c.value, 4);
        break;
      case Step::match:
        if (c.length == 2) {
          out.bits(match2Type, codeTypeBits);
          writeDistance(out, codeFor(distanceCodesB, c.value), c.value);
        } else if (c.length == 3) {
          out.bits(match3Type, codeTypeBits);
          writeDistance(out, codeFor(distanceCodesA, c.value), c.value);
        } else {
          out.bits(longMatchType, codeTypeBits);
          writeDistance(out, codeFor(distanceCodesA, c.value), c.value);
          const Code& length = codeFor(lengthCodes, c.length);
          out.bits(length.prefix, length.prefixBits);
          out.bits(c.length - length.offset, length.valueBits);
        }
        break;
    }
    p += c.length;
  }
  // The end code: the escape of distance code B, then 0.
  out.bits(match2Type, codeTypeBits);
  out.bits(distanceCodesB[3].prefix, distanceCodesB[3].prefixBits);
  out.bits(escapeValue, distanceCodesB[3].valueBits);
  out.bits(0, 1);
  out.finish();
}

}  // namespace

Packer::Packer() : tables_(std::make_unique<Tables>()) {}

Packer::~Packer() = default;

std::span<const std::uint8_t> Packer::packFile(std::span<const std::uint8_t> data) {
  if (data.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    throw TooLarge();
  }
  const auto size = static_cast<std::uint32_t>(data.size());
  std::vector<std::uint8_t>& file = tables_->out;
  openTable(file);
  file.assign(signature, signature + sizeof signature);
  for (int shift = 0; shift < 32; shift += 8)
    file.push_back(static_cast<std::uint8_t>(size >> shift));
  writeStream(data, *tables_, file);
  closeTable(file);
  return file;
}

std::span<const std::uint8_t> Packer::packStream(std::span<const std::uint8_t> data) {
  openTable(tables_->out);
  writeStream(data, *tables_, tables_->out);
  closeTable(tables_->out);
  return tables_->out;
}

std::uint64_t Packer::cheapestBits(std::span<const std::uint8_t> data) {
  return cheapestParse(data, *tables_);
}

std::vector<std::uint8_t> packFile(std::span<const std::uint8_t> data) {
  Packer packer;
  const std::span<const std::uint8_t> file = packer.packFile(data);
  return {file.begin(), file.end()};
}

std::vector<std::uint8_t> packStream(std::span<const std::uint8_t> data) {
  Packer packer;
  const std::span<const std::uint8_t> stream = packer.packStream(data);
  return {stream.begin(), stream.end()};
}

std::uint64_t cheapestBits(std::span<const std::uint8_t> data) {
  return Packer().cheapestBits(data);
}

}  // namespace qzk
