// The host side of the serial protocol: the library's serial link in a whole session with a
// virtual controller whose answers the input drops, cuts, flips, repeats, delays behind noise,
// or replaces with bytes of its own. The link may fail, with a text, but never crash or hang;
// and as long as no answer was made up, a program it reports written is the controller's.
#include <deque>

#include "ControllerImage.h"
#include "FuzzSupport.h"
#include "Protocol.h"
#include "SerialLink.h"
#include "SerialPort.h"
#include "VirtualController.h"

namespace {

namespace p = quillon::protocol;
using Bytes = std::vector<std::uint8_t>;

// A port whose line runs through the input: requests reach the controller as written, its
// answers come back as the input says. A read with nothing to give times out at once.
class FaultyLine final : public quillon::SerialPort {
 public:
  FaultyLine(quillon::fuzz::Choices& choices, quillon::VirtualController& controller)
      : choices_(choices), controller_(controller) {}

  OpenResult Open(const std::filesystem::path&, std::uint32_t) override {
    return choices_.Byte() == 0xFF ? OpenResult::kBusy : OpenResult::kOpened;
  }
  void Close() override {}
  int SystemError() const override { return 0; }
  void DiscardInput() override {
    if (choices_.Byte() % 8 != 7) inbox_.clear();  // else the discard comes before a late answer
  }
  IoResult Write(std::span<const std::uint8_t> bytes, Clock::time_point) override {
    if (gone_) return IoResult::kGone;
    const std::uint8_t fate = choices_.Byte();
    if (fate == 0xFE) return IoResult::kTimedOut;
    if (fate == 0xFD) gone_ = true;
    if (gone_) return IoResult::kGone;
    requests_.Feed(bytes);
    p::Frame request;
    while (requests_.Next(request)) Deliver(controller_.Handle(request));
    return IoResult::kDone;
  }
  IoResult Read(std::vector<std::uint8_t>& into, Clock::time_point) override {
    if (gone_) return IoResult::kGone;
    if (inbox_.empty()) return IoResult::kTimedOut;
    const std::size_t piece = 1 + choices_.Below(inbox_.size());
    into.insert(into.end(), inbox_.begin(), inbox_.begin() + static_cast<std::ptrdiff_t>(piece));
    inbox_.erase(inbox_.begin(), inbox_.begin() + static_cast<std::ptrdiff_t>(piece));
    return IoResult::kDone;
  }

  // Whether an answer was made up or noise could have passed for one.
  bool Forged() const { return forged_; }

 private:
  void Deliver(Bytes answer) {
    const std::uint8_t fate = choices_.Byte();
    switch (fate % 10) {
      case 1:  // lost
        return;
      case 2:  // cut short
        answer.resize(choices_.Below(answer.size()));
        break;
      case 3:  // one bit flipped
        if (!answer.empty()) answer[choices_.Below(answer.size())] ^= static_cast<std::uint8_t>(1u << choices_.Below(8));
        break;
      case 4: {  // arrives twice
        const Bytes copy = answer;
        answer.insert(answer.end(), copy.begin(), copy.end());
        break;
      }
      case 5: {  // noise first
        Bytes noise = choices_.Bytes(choices_.Below(24));
        forged_ = true;
        answer.insert(answer.begin(), noise.begin(), noise.end());
        break;
      }
      case 6:  // something else entirely
        answer = choices_.Bytes(choices_.Below(48));
        forged_ = true;
        break;
      default:  // as sent
        break;
    }
    inbox_.insert(inbox_.end(), answer.begin(), answer.end());
  }

  quillon::fuzz::Choices& choices_;
  quillon::VirtualController& controller_;
  p::FrameReader requests_;
  std::deque<std::uint8_t> inbox_;
  bool gone_ = false;
  bool forged_ = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillon;
  fuzz::Choices choices(data, size);
  ControllerSettings settings;
  settings.timers = static_cast<std::uint8_t>(choices.Below(65));
  settings.codeSize = static_cast<std::uint16_t>(1 + choices.Below(700));
  settings.chunk = static_cast<std::uint16_t>(1 + choices.Below(300));
  Bytes kept;
  VirtualController controller(settings, {}, [&kept](std::span<const std::uint8_t> image) {
    kept.assign(image.begin(), image.end());
    return true;
  });
  Bytes program = choices.Bytes(1 + choices.Below(64));
  program.resize(settings.codeSize, 0);

  auto line = std::make_unique<FaultyLine>(choices, controller);
  FaultyLine& port = *line;
  SerialLink link(3, 250000, "/dev/fuzzed-com3", std::move(line));
  ControllerImage image(256);
  plc_record record{};
  image.Attach(record);

  const auto failed = [&link] {
    fuzz::Require(!link.ErrorText().empty(), "a failed operation has no text");
    return 0;
  };
  if (!link.Connect(record)) return failed();
  if (!port.Forged()) {
    fuzz::Require(record.code_size == settings.codeSize && record.timers == settings.timers,
                  "the connection reports other parameters than the controller's");
  }
  // Steps of a session in the order the input gives them.
  for (int step = 0; step < 12 && !choices.Empty(); ++step) {
    bool done = true;
    switch (choices.Below(7)) {
      case 0:
        record.code = program.data();
        record.code_size = static_cast<std::uint16_t>(std::min<std::size_t>(program.size(), record.code_size));
        done = link.Program(record);
        if (done && !port.Forged()) {
          fuzz::Require(kept == Bytes(program.begin(), program.begin() + record.code_size),
                        "a program reported written is not the controller's");
        }
        break;
      case 1:
        done = link.Reset(record);
        break;
      case 2:
        done = link.Scan(record);
        break;
      case 3:
        done = link.Exchange(record, choices.Below(16), true);
        break;
      case 4:
        done = link.Exchange(record, choices.Below(16), false);
        break;
      case 5:
        link.Release(record);
        return 0;
      default:
        if (link.Close(record) && !port.Forged()) fuzz::Require(controller.Running(), "a closed controller stands");
        return 0;
    }
    if (!done) return failed();
  }
  link.Release(record);
  return 0;
}
