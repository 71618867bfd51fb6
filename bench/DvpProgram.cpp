#include "DvpProgram.h"

namespace quillon::bench {
namespace {

// Instruction codes of the DVP file as the translator decodes them: one-word forms carry their
// operand kind in bits 8-11 and the number in the low byte; the three-word forms carry the
// number and the kind in the low bytes of the next two words; OUT T and OUT C carry the number
// and a 16-bit preset.
enum : std::uint16_t {
  kLd = 0x2000, kLdi = 0x3000, kAnd = 0x4000, kAni = 0x5000, kOr = 0x6000, kOri = 0x7000,
  kOut = 0xC000, kSet = 0xD000,
  kRst = 0x0007, kLdp = 0x0101, kAndp = 0x0103, kOrf = 0x0106, kMc = 0x000A, kMcr = 0x000B,
  kOutTimer = 0x0003, kOutCounter = 0x0005,
  kAnb = 0xFFF8, kOrb = 0xFFF9, kMps = 0xFFFA, kMrd = 0xFFFB, kMpp = 0xFFFC, kInv = 0xFFFD,
};

// Operand kinds; markers fold the number's high bits into the kind (8 + number / 256).
enum : int { kX = 4, kY = 5, kT = 6, kC = 14 };

class Writer {
 public:
  explicit Writer(std::size_t instructions) : limit_(instructions) { bytes_.assign(256, 0); }

  std::size_t Count() const { return count_; }
  bool Room(std::size_t instructions) const { return count_ + instructions <= limit_; }
  std::vector<std::uint8_t> Take() { return std::move(bytes_); }

  // An operand word: only its low byte counts, and its high byte is set so that no operand
  // reads as the END word or as fill.
  void Operand(int value) { Word(static_cast<std::uint16_t>(0x0100 | (value & 0xFF))); }
  void Word(std::uint16_t word) {
    bytes_.push_back(static_cast<std::uint8_t>(word & 0xFF));
    bytes_.push_back(static_cast<std::uint8_t>(word >> 8));
  }
  // A one-word instruction with a device operand.
  void Short(std::uint16_t code, int kind, int number) {
    Word(static_cast<std::uint16_t>(code | (kind << 8) | (number & 0xFF)));
    ++count_;
  }
  void Marker(std::uint16_t code, int number) { Short(code, 8 + number / 256, number % 256); }
  // A three-word instruction.
  void Long(std::uint16_t code, int kind, int number) {
    Word(code);
    Operand(number);
    Operand(kind);
    ++count_;
  }
  void Plain(std::uint16_t code) {
    Word(code);
    ++count_;
  }
  void Coil(std::uint16_t code, int number, int preset) {
    Word(code);
    Operand(number);
    Operand(preset & 0xFF);
    Operand(preset >> 8);
    ++count_;
  }

 private:
  std::vector<std::uint8_t> bytes_;
  std::size_t count_ = 0;
  std::size_t limit_;
};

// A small linear congruential generator: the same sequence on every platform.
class Random {
 public:
  unsigned Next(unsigned below) {
    state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<unsigned>((state_ >> 33) % below);
  }

 private:
  std::uint64_t state_ = 0x5EEDu;
};

void Contact(Writer& out, Random& random, std::uint16_t plain, std::uint16_t edge) {
  switch (random.Next(6)) {
    case 0: out.Marker(plain, static_cast<int>(random.Next(500))); break;
    case 1: out.Short(plain, kY, static_cast<int>(random.Next(200))); break;
    case 2: out.Short(plain, kT, static_cast<int>(random.Next(60))); break;
    case 3: out.Long(edge, kX, static_cast<int>(random.Next(250))); break;
    default: out.Short(plain, kX, static_cast<int>(random.Next(250))); break;
  }
}

void Output(Writer& out, Random& random) {
  switch (random.Next(7)) {
    case 0: out.Marker(kOut, static_cast<int>(random.Next(500))); break;
    case 1: out.Marker(kSet, static_cast<int>(random.Next(500))); break;
    case 2: out.Long(kRst, kY, static_cast<int>(random.Next(200))); break;
    case 3: out.Coil(kOutTimer, static_cast<int>(random.Next(60)), 10 + static_cast<int>(random.Next(3000))); break;
    case 4: out.Coil(kOutCounter, static_cast<int>(random.Next(60)), 1 + static_cast<int>(random.Next(100))); break;
    default: out.Short(kOut, kY, static_cast<int>(random.Next(200))); break;
  }
}

// One rung: a contact, a few more in series or parallel (now and then a parallel block), then
// one to three outputs, or a branch through the stack operations.
void Rung(Writer& out, Random& random) {
  Contact(out, random, random.Next(4) == 0 ? kLdi : kLd, kLdp);
  const unsigned contacts = random.Next(4);
  for (unsigned i = 0; i < contacts; ++i) {
    switch (random.Next(5)) {
      case 0: Contact(out, random, kAni, kAndp); break;
      case 1: Contact(out, random, kOr, kOrf); break;
      case 2: Contact(out, random, kOri, kOrf); break;
      default: Contact(out, random, kAnd, kAndp); break;
    }
  }
  if (random.Next(6) == 0) {
    Contact(out, random, kLd, kLdp);
    Contact(out, random, kAnd, kAndp);
    out.Plain(random.Next(2) == 0 ? kOrb : kAnb);
  }
  if (random.Next(10) == 0) out.Plain(kInv);
  if (random.Next(5) == 0) {
    out.Plain(kMps);
    Contact(out, random, kAnd, kAndp);
    Output(out, random);
    out.Plain(kMrd);
    Contact(out, random, kAni, kAndp);
    Output(out, random);
    out.Plain(kMpp);
    Output(out, random);
    return;
  }
  const unsigned outputs = 1 + random.Next(3);
  for (unsigned i = 0; i < outputs; ++i) Output(out, random);
}

}  // namespace

std::vector<std::uint8_t> GenerateDvpProgram(std::size_t instructions) {
  Writer out(instructions);
  Random random;
  // The longest rung: 1 + 3 + 3 + 1 + 9 instructions, and master control around it.
  constexpr std::size_t kLongestRung = 20;
  constexpr std::size_t kMasterControlReach = 15000;
  while (out.Room(kLongestRung + 3)) {
    // A jump reaches 64 KB of code only, about the first 20000 instructions.
    if (out.Count() < kMasterControlReach && random.Next(12) == 0) {
      const int level = static_cast<int>(random.Next(8));
      Contact(out, random, kLd, kLdp);
      out.Long(kMc, kX, level);
      Rung(out, random);
      out.Long(kMcr, kX, level);
    } else {
      Rung(out, random);
    }
  }
  // The rest, one instruction at a time.
  while (out.Room(1)) {
    if (out.Count() % 2 == 0) {
      out.Short(kLd, kX, 0);
    } else {
      out.Short(kOut, kY, 0);
    }
  }
  return out.Take();
}

}  // namespace quillon::bench
