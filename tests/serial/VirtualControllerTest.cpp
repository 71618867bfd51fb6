// The controller side of the protocol, driven frame by frame: sessions, repeated requests,
// program transfers that break, and requests that do not fit.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Protocol.h"
#include "VirtualController.h"

namespace quillon {
namespace {

namespace p = protocol;
using Bytes = std::vector<std::uint8_t>;

// push 1, pop tx0, push 1000, tmr 0, ret: timer 0 counts the cycles.
const Bytes kCycleCounter{0x8C, 0x00, 0x01, 0xD8, 0x00, 0x8C, 0x03, 0xE8, 0xD9, 0x00, 0x77};
// push x0, pop y1, ret.
const Bytes kCopyInput{0x80, 0x00, 0xD0, 0x01, 0x77};

// A virtual controller with a small memory, and requests sent to it one by one.
struct Bench {
  explicit Bench(Bytes program = kCycleCounter, bool changes = true) {
    ControllerSettings settings;
    settings.timers = 4;
    settings.codeSize = 64;
    settings.chunk = 16;
    settings.changes = changes;
    controller = std::make_unique<VirtualController>(settings, std::move(program), [this](std::span<const std::uint8_t> image) {
      if (keepSucceeds) kept.assign(image.begin(), image.end());
      return keepSucceeds;
    });
  }

  // Sends a request with the next sequence number; returns the answer's payload.
  Bytes Ask(std::uint8_t command, Bytes payload = {}) { return AskAs(++sequence, command, std::move(payload)); }

  Bytes AskAs(std::uint8_t number, std::uint8_t command, Bytes payload) {
    const Bytes wire = controller->Handle(p::Frame{command, number, std::move(payload)});
    p::FrameReader reader;
    reader.Feed(wire);
    p::Frame answer;
    EXPECT_TRUE(reader.Next(answer));
    EXPECT_EQ(answer.command, command | p::kAnswerBit);
    EXPECT_EQ(answer.sequence, number);
    EXPECT_GE(answer.payload.size(), p::kAnswerHead);
    if (answer.payload.empty()) answer.payload.push_back(0xFF);
    return answer.payload;
  }

  std::uint8_t Status(std::uint8_t command, Bytes payload = {}) { return Ask(command, std::move(payload))[0]; }

  static Bytes Hello(std::uint8_t version = p::kVersion) {
    Bytes hello(std::begin(p::kMagic), std::end(p::kMagic));
    hello.push_back(version);
    return hello;
  }

  void Connect() { ASSERT_EQ(Status(p::kConnect, Hello()), p::kDone); }

  static Bytes Begin(const Bytes& image) {
    Bytes begin;
    p::PutU16(begin, static_cast<std::uint16_t>(image.size()));
    p::PutU32(begin, p::Crc32(image));
    return begin;
  }

  static Bytes Chunk(std::size_t offset, const Bytes& image, std::size_t length) {
    Bytes chunk;
    p::PutU16(chunk, static_cast<std::uint16_t>(offset));
    chunk.insert(chunk.end(), image.begin() + static_cast<std::ptrdiff_t>(offset),
                 image.begin() + static_cast<std::ptrdiff_t>(offset + length));
    return chunk;
  }

  std::uint16_t Timer0() {
    const Bytes answer = Ask(p::kReadAreas, {p::kAreaTimers});
    EXPECT_EQ(answer.size(), p::kAnswerHead + 1 + 8);
    return answer.size() < p::kAnswerHead + 3 ? 0xFFFF : p::GetU16(answer, p::kAnswerHead + 1);
  }

  Bytes Program() const { return Bytes(controller->Program().begin(), controller->Program().end()); }

  std::unique_ptr<VirtualController> controller;
  Bytes kept;
  bool keepSucceeds = true;
  std::uint8_t sequence = 0;
};

class VirtualControllerTest : public ::testing::Test {
 protected:
  Bench bench_;
  std::unique_ptr<VirtualController>& controller_ = bench_.controller;
  Bytes Ask(std::uint8_t command, Bytes payload = {}) { return bench_.Ask(command, std::move(payload)); }
  Bytes AskAs(std::uint8_t number, std::uint8_t command, Bytes payload) {
    return bench_.AskAs(number, command, std::move(payload));
  }
  std::uint8_t Status(std::uint8_t command, Bytes payload = {}) { return bench_.Status(command, std::move(payload)); }
  void Connect() { bench_.Connect(); }
  std::uint16_t Timer0() { return bench_.Timer0(); }
};

TEST_F(VirtualControllerTest, ConnectStopsTheProgramAndDescribesTheController) {
  EXPECT_TRUE(controller_->Running());
  Bytes hello(std::begin(p::kMagic), std::end(p::kMagic));
  hello.push_back(p::kVersion);
  const Bytes answer = Ask(p::kConnect, hello);
  EXPECT_EQ(answer, (Bytes{0, 0, 0, 'Q', 'P', 'L', 'C', 1, 20, 11, 25, 120, 120, 4, 64, 0, 16, 0}));
  EXPECT_FALSE(controller_->Running());
  EXPECT_TRUE(controller_->InSession());
}

TEST_F(VirtualControllerTest, AnotherProtocolVersionIsRefusedWithTheDevicesOwn) {
  Bytes hello(std::begin(p::kMagic), std::end(p::kMagic));
  hello.push_back(7);
  const Bytes answer = Ask(p::kConnect, hello);
  ASSERT_EQ(answer.size(), p::kConnectAnswerBytes);
  EXPECT_EQ(answer[0], p::kVersionRefused);
  EXPECT_EQ(answer[7], p::kVersion);
  EXPECT_TRUE(controller_->Running());
  EXPECT_FALSE(controller_->InSession());
  // Not a greeting of this protocol at all.
  EXPECT_EQ(Status(p::kConnect, {'X', 'P', 'L', 'C', 1}), p::kBadRequest);
}

TEST_F(VirtualControllerTest, OnlyConnectIsTakenOutsideASession) {
  for (std::uint8_t command : {p::kClose, p::kRelease, p::kReset, p::kScan, p::kProgramCommit}) {
    SCOPED_TRACE(static_cast<int>(command));
    EXPECT_EQ(Status(command), p::kNoSession);
  }
  EXPECT_EQ(Status(0x3F), p::kUnknownCommand);
  // Frames that are answers themselves are not answered.
  EXPECT_TRUE(controller_->Handle(p::Frame{p::kScan | p::kAnswerBit, 1, {}}).empty());
}

TEST_F(VirtualControllerTest, CloseRunsTheProgramReleaseLeavesItStopped) {
  Connect();
  EXPECT_EQ(Status(p::kRelease), p::kDone);
  EXPECT_FALSE(controller_->Running());
  EXPECT_FALSE(controller_->InSession());
  Connect();
  EXPECT_EQ(Status(p::kClose), p::kDone);
  EXPECT_TRUE(controller_->Running());
  EXPECT_FALSE(controller_->InSession());
}

TEST_F(VirtualControllerTest, ARepeatedRequestIsAnsweredAgainNotCarriedOutAgain) {
  Connect();
  ASSERT_EQ(Status(p::kReset), p::kDone);
  const std::uint8_t scan = ++bench_.sequence;
  AskAs(scan, p::kScan, {});
  AskAs(scan, p::kScan, {});  // the answer was lost: the same request again
  AskAs(scan, p::kScan, {});
  EXPECT_EQ(Timer0(), 1);
  Ask(p::kScan);  // a new request
  EXPECT_EQ(Timer0(), 2);
  // The same sequence number with another command is a new request.
  const std::uint8_t next = ++bench_.sequence;
  AskAs(next, p::kScan, {});
  AskAs(next, p::kReset, {});
  EXPECT_EQ(Timer0(), 0);
}

TEST_F(VirtualControllerTest, AnImageThatArrivedWholeBecomesTheProgram) {
  Connect();
  Bytes image = kCopyInput;
  image.resize(40, 0);
  ASSERT_EQ(Status(p::kProgramBegin, Bench::Begin(image)), p::kDone);
  EXPECT_EQ(Status(p::kProgramData, Bench::Chunk(0, image, 16)), p::kDone);
  EXPECT_EQ(Status(p::kProgramData, Bench::Chunk(16, image, 16)), p::kDone);
  EXPECT_EQ(Status(p::kProgramData, Bench::Chunk(32, image, 8)), p::kDone);
  EXPECT_EQ(Status(p::kProgramCommit), p::kDone);
  // The code memory beyond the image is cleared: what is kept is the whole memory.
  Bytes memory = image;
  memory.resize(64, 0);
  EXPECT_EQ(bench_.kept, memory);
  EXPECT_EQ(bench_.Program(), memory);
  EXPECT_FALSE(controller_->Running());

  Bytes inputs(33, 0);
  inputs[0] = p::kAreaInputs;
  inputs[1] = 1;
  ASSERT_EQ(Status(p::kWriteAreas, inputs), p::kDone);
  ASSERT_EQ(Status(p::kScan), p::kDone);
  const Bytes outputs = Ask(p::kReadAreas, {p::kAreaOutputs});
  ASSERT_EQ(outputs.size(), p::kAnswerHead + 1 + 32);
  EXPECT_EQ(outputs[3], p::kAreaOutputs);
  EXPECT_EQ(p::GetU16(outputs, 4), 0x0002);  // y1
}

// A transfer that goes wrong in one of many ways: the old program stays, and so does the stop.
struct BrokenTransfer {
  const char* name;
  std::function<std::uint8_t(Bench&, const Bytes&)> steps;
  std::uint8_t status;  // what the last step answers
};

TEST(VirtualControllerTransfer, ABrokenTransferKeepsTheOldProgramAndTheStop) {
  Bytes image = kCopyInput;
  image.resize(32, 0);
  using T = Bench;
  const BrokenTransfer cases[] = {
      {"commit before the last chunk",
       [](T& t, const Bytes& i) {
         t.Status(p::kProgramBegin, T::Begin(i));
         t.Status(p::kProgramData, T::Chunk(0, i, 16));
         return t.Status(p::kProgramCommit);
       },
       p::kTransferIncomplete},
      {"a chunk skipped",
       [](T& t, const Bytes& i) {
         t.Status(p::kProgramBegin, T::Begin(i));
         return t.Status(p::kProgramData, T::Chunk(16, i, 16));
       },
       p::kTransferOutOfOrder},
      {"a chunk beyond the announced size",
       [](T& t, const Bytes& i) {
         Bytes shorter(i.begin(), i.begin() + 20);
         t.Status(p::kProgramBegin, T::Begin(shorter));
         t.Status(p::kProgramData, T::Chunk(0, i, 16));
         return t.Status(p::kProgramData, T::Chunk(16, i, 16));
       },
       p::kTransferOutOfOrder},
      {"data without a begin",
       [](T& t, const Bytes& i) { return t.Status(p::kProgramData, T::Chunk(0, i, 16)); }, p::kTransferOutOfOrder},
      {"commit without a begin", [](T& t, const Bytes&) { return t.Status(p::kProgramCommit); },
       p::kTransferOutOfOrder},
      {"a byte changed on the way",
       [](T& t, const Bytes& i) {
         t.Status(p::kProgramBegin, T::Begin(i));
         Bytes changed = T::Chunk(0, i, 16);
         changed[5] ^= 0x01;
         t.Status(p::kProgramData, changed);
         t.Status(p::kProgramData, T::Chunk(16, i, 16));
         return t.Status(p::kProgramCommit);
       },
       p::kChecksumMismatch},
      {"another command in the middle",
       [](T& t, const Bytes& i) {
         t.Status(p::kProgramBegin, T::Begin(i));
         t.Status(p::kProgramData, T::Chunk(0, i, 16));
         t.Status(p::kScan);
         t.Status(p::kProgramData, T::Chunk(16, i, 16));
         return t.Status(p::kProgramCommit);
       },
       p::kTransferOutOfOrder},
      {"larger than the code memory",
       [](T& t, const Bytes&) { return t.Status(p::kProgramBegin, T::Begin(Bytes(65, 0x77))); }, p::kProgramTooLarge},
      {"a chunk larger than the controller takes",
       [](T& t, const Bytes& i) {
         t.Status(p::kProgramBegin, T::Begin(i));
         return t.Status(p::kProgramData, T::Chunk(0, i, 17));
       },
       p::kBadRequest},
      {"the program cannot be kept",
       [](T& t, const Bytes& i) {
         t.keepSucceeds = false;
         t.Status(p::kProgramBegin, T::Begin(i));
         t.Status(p::kProgramData, T::Chunk(0, i, 16));
         t.Status(p::kProgramData, T::Chunk(16, i, 16));
         return t.Status(p::kProgramCommit);
       },
       p::kStoreFailed},
  };
  for (const BrokenTransfer& c : cases) {
    SCOPED_TRACE(c.name);
    Bench t;
    t.Connect();
    EXPECT_EQ(c.steps(t, image), c.status);
    EXPECT_EQ(t.Program(), kCycleCounter);
    EXPECT_TRUE(t.kept.empty());
    EXPECT_FALSE(t.controller->Running());
    EXPECT_FALSE(t.controller->Transferring());
    // The old program still runs as before.
    ASSERT_EQ(t.Status(p::kReset), p::kDone);
    ASSERT_EQ(t.Status(p::kScan), p::kDone);
    EXPECT_EQ(t.Timer0(), 1);
  }
}

TEST_F(VirtualControllerTest, RequestsThatDoNotFitAreRefused) {
  Connect();
  const std::pair<std::uint8_t, Bytes> cases[] = {
      {p::kWriteAreas, {}},
      {p::kWriteAreas, {p::kAreaInputs}},                   // the words are missing
      {p::kWriteAreas, Bytes(1 + 32 + 1, 0)},               // mask 0 with data
      {p::kReadAreas, {0x10}},                              // an area that does not exist
      {p::kReadAreas, {p::kAreaInputs, 0}},
      {p::kScan, {0}},
      {p::kReset, {1, 2}},
      {p::kProgramBegin, {0, 0, 0, 0, 0, 0}},               // an image of 0 bytes
      {p::kProgramBegin, {1, 0}},
  };
  for (const auto& [command, payload] : cases) {
    SCOPED_TRACE(static_cast<int>(command));
    EXPECT_EQ(Status(command, payload), p::kBadRequest);
  }
  // The timer area has exactly as many words as the controller has timers.
  Bytes timers{p::kAreaTimers};
  timers.resize(1 + 2 * 4, 0);
  EXPECT_EQ(Status(p::kWriteAreas, timers), p::kDone);
  timers.resize(1 + 2 * 5, 0);
  EXPECT_EQ(Status(p::kWriteAreas, timers), p::kBadRequest);
}

TEST_F(VirtualControllerTest, AProgramKeptLargerThanTheMemoryDoesNotFit) {
  Bytes program(64, 0x77);
  EXPECT_TRUE(ControllerCore::Fits(program, 64));
  program.resize(100, 0);  // zero bytes at the end are the filling of the memory
  EXPECT_TRUE(ControllerCore::Fits(program, 64));
  program[70] = 0x77;
  EXPECT_FALSE(ControllerCore::Fits(program, 64));
}

// The compact form's blocks of the areas of `mask` after status, flags, mask and check.
Bytes Blocks(const Bytes& answer) { return Bytes(answer.begin() + p::kAnswerHead + 3, answer.end()); }

std::uint16_t Check(std::initializer_list<std::uint16_t> image) { return p::ImageCheck(std::vector<std::uint16_t>(image)); }

Bytes WriteChanges(std::uint8_t mask, std::uint16_t check, Bytes blocks) {
  Bytes request{mask};
  p::PutU16(request, check);
  request.insert(request.end(), blocks.begin(), blocks.end());
  return request;
}

TEST_F(VirtualControllerTest, TheFormsAreAgreedOnAndTheFirstFormStaysAsItWas) {
  Connect();
  EXPECT_EQ(Ask(p::kForms, {p::kFormChanges}), (Bytes{0, 0, 0, p::kFormChanges}));
  EXPECT_EQ(Ask(p::kForms, {0xFF}), (Bytes{0, 0, 0, p::kFormChanges}));  // only what it speaks
  EXPECT_EQ(Ask(p::kForms, {0x00}), (Bytes{0, 0, 0, 0}));
  EXPECT_EQ(Status(p::kForms, {}), p::kBadRequest);
  // Compact exchanges leave the first form's answers as they were.
  Ask(p::kReadChanges, {p::kAreasKnown, 0});
  const Bytes whole = Ask(p::kReadAreas, {p::kAreasKnown});
  EXPECT_EQ(whole.size(), p::kAnswerHead + 1 + p::AreaBytes(p::kAreasKnown, 4));

  // A controller of the first form knows none of it: each is an unknown command, answered at once.
  Bench first(kCycleCounter, false);
  first.Connect();
  for (std::uint8_t command : {p::kForms, p::kWriteChanges, p::kReadChanges}) {
    SCOPED_TRACE(static_cast<int>(command));
    EXPECT_EQ(first.Ask(command, {p::kFormChanges, 0}), (Bytes{p::kUnknownCommand, 0, 0}));
  }
  EXPECT_EQ(first.Ask(p::kReadAreas, {p::kAreasKnown}).size(), p::kAnswerHead + 1 + p::AreaBytes(p::kAreasKnown, 4));
}

TEST_F(VirtualControllerTest, ChangesTravelAgainstTheLastCompactExchange) {
  Connect();
  ASSERT_EQ(Status(p::kReset), p::kDone);
  // Nothing is held yet: every area whole, although the host says it holds them.
  Bytes answer = Ask(p::kReadChanges, {p::kAreaOutputs | p::kAreaTimers, p::kAreasKnown});
  Bytes whole{p::kWholeArea};
  whole.resize(1 + 32, 0);
  whole.push_back(p::kWholeArea);
  whole.resize(1 + 32 + 1 + 8, 0);
  EXPECT_EQ(Blocks(answer), whole);

  ASSERT_EQ(Status(p::kScan), p::kDone);
  answer = Ask(p::kReadChanges, {p::kAreaOutputs | p::kAreaTimers, p::kAreaOutputs | p::kAreaTimers});
  const std::uint16_t check = p::ImageCheck(std::vector<std::uint16_t>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0});
  EXPECT_EQ(answer, (Bytes{0, 0, 0, p::kAreaOutputs | p::kAreaTimers, static_cast<std::uint8_t>(check & 0xFF),
                           static_cast<std::uint8_t>(check >> 8), 0x00, 0x01, 0x00, 0x01, 0x00}));
  // The same request again (its answer was lost) gets the same answer, built on the same reference.
  EXPECT_EQ(AskAs(bench_.sequence, p::kReadChanges, {p::kAreaOutputs | p::kAreaTimers, p::kAreaOutputs | p::kAreaTimers}),
            answer);

  // Timer 0 is 1 on both ends: 5 travels as the change of word 0.
  EXPECT_EQ(Status(p::kWriteChanges, WriteChanges(p::kAreaTimers, Check({5, 0, 0, 0}), {0x01, 0x00, 0x05, 0x00})),
            p::kDone);
  EXPECT_EQ(Timer0(), 5);
  // An image that the controller builds otherwise than the host did is not written.
  EXPECT_EQ(Status(p::kWriteChanges, WriteChanges(p::kAreaTimers, Check({6, 0, 0, 1}), {0x01, 0x00, 0x06, 0x00})),
            p::kUnknownReference);
  EXPECT_EQ(Timer0(), 5);
  // Whole areas need no reference.
  EXPECT_EQ(Status(p::kWriteChanges, WriteChanges(p::kAreaInputs, Check({3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
                                                  [] {
                                                    Bytes block{p::kWholeArea, 3};
                                                    block.resize(33, 0);
                                                    return block;
                                                  }())),
            p::kDone);
  EXPECT_EQ(Ask(p::kReadAreas, {p::kAreaInputs})[4], 3);
}

TEST_F(VirtualControllerTest, ANewSessionHoldsNoReference) {
  Connect();
  Ask(p::kReadChanges, {p::kAreaTimers, 0});
  EXPECT_EQ(Status(p::kWriteChanges, WriteChanges(p::kAreaTimers, Check({0, 0, 0, 0}), {0x00})), p::kDone);
  // Another host connects (or the first one again): what was held belongs to the old session.
  Connect();
  EXPECT_EQ(Status(p::kWriteChanges, WriteChanges(p::kAreaTimers, Check({0, 0, 0, 0}), {0x00})), p::kUnknownReference);
  EXPECT_EQ(Blocks(Ask(p::kReadChanges, {p::kAreaTimers, p::kAreaTimers})), (Bytes{p::kWholeArea, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(Status(p::kRelease), p::kDone);
  Connect();
  EXPECT_EQ(Status(p::kWriteChanges, WriteChanges(p::kAreaTimers, Check({0, 0, 0, 0}), {0x00})), p::kUnknownReference);
}

TEST_F(VirtualControllerTest, CompactRequestsThatDoNotFitAreRefused) {
  Connect();
  Ask(p::kReadChanges, {p::kAreasKnown, 0});
  const std::pair<std::uint8_t, Bytes> cases[] = {
      {p::kWriteChanges, {}},
      {p::kWriteChanges, {p::kAreaInputs, 0}},                                     // the check cut short
      {p::kWriteChanges, WriteChanges(p::kAreaInputs, Check({}), {})},             // the block is missing
      {p::kWriteChanges, WriteChanges(0x10, Check({}), {})},                       // an area that does not exist
      {p::kWriteChanges, WriteChanges(p::kAreaTimers, Check({0, 0, 0, 0}), {0x01, 0x04, 0x00, 0x00})},  // past the area
      {p::kReadChanges, {p::kAreaInputs}},
      {p::kReadChanges, {p::kAreaInputs, 0x10}},
      {p::kReadChanges, {0x10, 0}},
      {p::kReadChanges, {p::kAreaInputs, 0, 0}},
  };
  for (const auto& [command, payload] : cases) {
    SCOPED_TRACE(static_cast<int>(command));
    EXPECT_EQ(Ask(command, payload), (Bytes{p::kBadRequest, 0, 0}));
  }
}

}  // namespace
}  // namespace quillon
