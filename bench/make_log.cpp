// Writes a download log of a chosen size that reads like a busy board's: two heading lines, then
// CR LF lines of 60 to 120 bytes, most recording one download with its "(AREA n)" marker in
// varied letter case, the area numbers skewed toward the first areas, and some lines of other
// events without a marker. The same seed and size always give the same bytes.
//
//   qx_make_log SIZE [SEED] [AREAS] > FILE
//
// SIZE is a byte count with an optional suffix: k, M, G (powers of 1000) or Ki, Mi, Gi (powers
// of 1024). The log ends at the first line end at or after SIZE bytes. AREAS (default 40) is the
// number of configured areas the numbers are drawn for; about one marker in a hundred names an
// area past them, and about one in a thousand names area 0.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

// splitmix64: small, fast, and the same sequence on every platform and library.
struct Random {
  uint64_t state;
  uint64_t next() {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // 0 to n - 1: the high word of next() x n.
  uint64_t below(uint64_t n) { return highWord(next(), n); }
  static uint64_t highWord(uint64_t a, uint64_t b) {
#ifdef __SIZEOF_INT128__
    return static_cast<uint64_t>((static_cast<__uint128_t>(a) * b) >> 64);
#else
    // The same word from 32-bit halves, where there is no 128-bit integer.
    const uint64_t aLow = a & 0xFFFFFFFFu, aHigh = a >> 32;
    const uint64_t bLow = b & 0xFFFFFFFFu, bHigh = b >> 32;
    const uint64_t lowLow = aLow * bLow;
    const uint64_t middle = aHigh * bLow + (lowLow >> 32);
    const uint64_t cross = aLow * bHigh + (middle & 0xFFFFFFFFu);
    return aHigh * bHigh + (middle >> 32) + (cross >> 32);
#endif
  }
  bool percent(unsigned p) { return below(100) < p; }
};

constexpr std::array<std::string_view, 16> kCallers = {
    "CAROL WEISS", "FRANK ODUYA",   "GRACE PELL",      "JACK DUNMORE",
    "IRIS KOVAC",  "DAN OKAFOR",    "MARTA LINDQVIST", "OTTO BRANDT",
    "LENA MOREAU", "PAUL NAKAMURA", "RITA SOLBERG",    "SAM ADEYEMI",
    "TESS GALLO",  "VIC HARTMANN",  "WANDA CRUZ",      "YURI BELOV"};
constexpr std::array<std::string_view, 16> kFiles = {
    "CHESS21.ARJ", "TRADEWAR.ZIP", "PKTOOLS.ZIP", "SPACEWAR.ZIP", "QEDIT40.ZIP",  "FONTS.LZH",
    "TERMX22.ZIP", "NODELIST.A17", "GIFVIEW.ZIP", "MODEMDOC.TXT", "BASICLIB.ZIP", "DOOR110.ZIP",
    "ANSIART.ZIP", "DISKCAT3.ARJ", "UNPAK.EXE",   "README.1ST"};
constexpr std::array<std::string_view, 6> kEvents = {
    "logged on at 2400 baud", "logged off, 14 min", "uploaded NEWFILE.ZIP",
    "paged the sysop",        "read 12 messages",   "time limit reached"};
constexpr std::array<std::string_view, 6> kPlaces = {"Springfield",   "Lakeside BBS node 2",
                                                     "Harbour Point", "Millbrook",
                                                     "North Ridge",   "the sysop's desk"};
// How the four letters are written: mostly capitals, as the board writes them, but not always.
constexpr std::array<std::string_view, 8> kMarkers = {"(AREA ", "(AREA ", "(AREA ", "(AREA ",
                                                      "(AREA ", "(area ", "(Area ", "(aReA "};

// Picks 1 to n with weight 1 / k: the first areas take most downloads.
class SkewedAreas {
 public:
  explicit SkewedAreas(int n) {
    double total = 0;
    for (int k = 1; k <= n; ++k) {
      total += 1.0 / k;
      cumulative_.push_back(total);
    }
    for (double& c : cumulative_) c /= total;
  }
  int pick(Random* random) const {
    const double u = static_cast<double>(random->next() >> 11) * 0x1.0p-53;
    const auto at = std::upper_bound(cumulative_.begin(), cumulative_.end(), u);
    return static_cast<int>(
               std::min<std::ptrdiff_t>(at - cumulative_.begin(), std::ssize(cumulative_) - 1)) +
           1;
  }

 private:
  std::vector<double> cumulative_;
};

bool parseSize(const char* text, uint64_t* size) {
  char* end = nullptr;
  const double value = std::strtod(text, &end);
  if (end == text || value < 0) return false;
  const std::string_view suffix(end);
  double scale = 1;
  if (suffix == "k")
    scale = 1e3;
  else if (suffix == "M")
    scale = 1e6;
  else if (suffix == "G")
    scale = 1e9;
  else if (suffix == "Ki")
    scale = 1024.0;
  else if (suffix == "Mi")
    scale = 1024.0 * 1024;
  else if (suffix == "Gi")
    scale = 1024.0 * 1024 * 1024;
  else if (!suffix.empty())
    return false;
  *size = static_cast<uint64_t>(value * scale);
  return true;
}

void pad(std::string* line, std::string_view field, size_t width) {
  line->append(field);
  line->append(field.size() < width ? width - field.size() : 1, ' ');
}

// Two digits of n (0 to 99).
void twoDigits(std::string* line, unsigned n) {
  line->push_back(static_cast<char>('0' + n / 10));
  line->push_back(static_cast<char>('0' + n % 10));
}

}  // namespace

int main(int argc, char** argv) {
  uint64_t size = 0;
  if (argc < 2 || argc > 4 || !parseSize(argv[1], &size)) {
    std::fprintf(stderr, "usage: %s SIZE[k|M|G|Ki|Mi|Gi] [SEED] [AREAS] > FILE\n", argv[0]);
    return 2;
  }
  const uint64_t seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1;
  const int areas = argc > 3 ? std::atoi(argv[3]) : 40;
  if (areas < 1 || areas > 450) {
    std::fprintf(stderr, "AREAS must be 1 to 450\n");
    return 2;
  }
  Random random{seed};
  const SkewedAreas skewed(areas);

  std::string out;
  out.reserve(1 << 20);
  out += "Download log of the benchmark board\r\n";
  out += "===================================\r\n";
  uint64_t written = 0;
  unsigned minutes = 0;
  std::string line;
  while (written + out.size() < size) {
    minutes += static_cast<unsigned>(random.below(3));
    const unsigned day = 1 + (minutes / 1440) % 28;
    line.clear();
    twoDigits(&line, 1 + (minutes / 40320) % 12);
    line += '-';
    twoDigits(&line, day);
    line += "-26 ";
    twoDigits(&line, (minutes / 60) % 24);
    line += ':';
    twoDigits(&line, minutes % 60);
    line += "  ";
    pad(&line, kCallers[random.below(kCallers.size())], 16);
    if (random.percent(88)) {
      line += "downloaded ";
      pad(&line, kFiles[random.below(kFiles.size())], 14);
      line += kMarkers[random.below(kMarkers.size())];
      int area = skewed.pick(&random);
      if (random.below(1000) == 0)
        area = 0;
      else if (random.percent(1))
        area = areas + 1 + static_cast<int>(random.below(50));
      line += std::to_string(area);
      line += ')';
    } else {
      line += kEvents[random.below(kEvents.size())];
    }
    // Lines of 60 to 120 bytes with their CR LF: the rest is the transfer's details.
    const size_t target = 58 + random.below(61);
    if (line.size() < target) {
      line += "  ";
      line += std::to_string(1000 + random.below(900000));
      line += " bytes  ";
      line += std::to_string(300 + random.below(3000));
      line += " cps  from ";
      line += kPlaces[random.below(kPlaces.size())];
      while (line.size() < target) line += " ok";
      line.resize(target);
    }
    line += "\r\n";
    out += line;
    if (out.size() >= (1 << 20) - 256) {
      if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size()) return 1;
      written += out.size();
      out.clear();
    }
  }
  if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size()) return 1;
  return std::fflush(stdout) == 0 ? 0 : 1;
}
