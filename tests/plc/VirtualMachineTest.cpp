// The virtual machine, one instruction group at a time. Programs are written as bytes, encoded
// by hand from the instruction set's encoding tables.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "LogicRuns.h"
#include "VirtualMachine.h"
#include "VmDecoding.h"

namespace quillon {
namespace {

using Code = std::vector<std::uint8_t>;
using Stack = std::vector<std::uint16_t>;

Code Join(std::initializer_list<Code> pieces) {
  Code code;
  for (const Code& piece : pieces) code.insert(code.end(), piece.begin(), piece.end());
  return code;
}

Code Repeat(const Code& piece, int times) {
  Code code;
  for (int i = 0; i < times; ++i) code.insert(code.end(), piece.begin(), piece.end());
  return code;
}

Code PushNumber(std::uint16_t value) {
  return {0x8C, static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value & 0xFF)};
}

const Code kRet{0x77};

// A test name made of the letters and digits of a case's name.
template <typename Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
  std::string name;
  for (const char* c = info.param.name; *c != 0; ++c) {
    name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
  }
  return name;
}

Stack StackOf(const VirtualMachine& machine) { return Stack(machine.Stack().begin(), machine.Stack().end()); }

class VirtualMachineTest : public ::testing::Test {
 protected:
  void Run(const Code& code) {
    machine_.LoadCode(code);
    machine_.Scan();
  }
  VirtualMachine machine_;
};

// Every first byte: those of the instruction list run without an opcode fault and take exactly
// their length; every other byte is an opcode fault.
TEST_F(VirtualMachineTest, DecodesExactlyTheOpcodesOfTheInstructionSet) {
  std::set<int> one{0x00, 0x02, 0x04, 0x06, 0x08, 0x09, 0x0A, 0x30, 0x40, 0x77};
  std::set<int> two{0x80, 0x81, 0x82, 0x83, 0x88, 0x89, 0x8A, 0x8D, 0x8E, 0x8F, 0xD0, 0xD3,
                    0xD6, 0xD8, 0xD9, 0xDA, 0xDE, 0xDF, 0xE3};
  for (int base : {0x90, 0x94, 0x98, 0xC0, 0xC8, 0xCC}) {
    for (int low = 0; low < 4; ++low) two.insert(base + low);  // markers: bits 8 and 9 of the number
  }
  for (int base : {0x84, 0xD4, 0xE4}) {
    for (int low = 0; low < 2; ++low) two.insert(base + low);  // byte registers: bit 8 of the number
  }
  std::set<int> three{0x8C, 0xF0, 0xF1, 0xF2, 0xF3, 0xFD};

  for (int opcode = 0; opcode < 256; ++opcode) {
    SCOPED_TRACE("opcode " + std::to_string(opcode));
    const auto byte = static_cast<std::uint8_t>(opcode);
    // Two values on the stack for the instructions that pop; a wrong length would land on the
    // invalid byte 0x01.
    const Code values = Join({PushNumber(1), PushNumber(1)});
    Code code;
    bool valid = true;
    if (one.count(opcode)) {
      code = Join({values, {byte, 0x77, 0x01}});
    } else if (two.count(opcode)) {
      code = Join({values, {byte, 0x03, 0x77, 0x01}});
    } else if (three.count(opcode)) {
      code = Join({values, {byte, 0x00, 0x0B, 0x77, 0x01, 0x77}});  // jumps go to the ret at 11
    } else {
      code = Join({values, {byte, 0x77, 0x77, 0x77}});
      valid = false;
    }
    machine_.Reset();
    Run(code);
    EXPECT_EQ(machine_.ErrorFlags(), valid ? 0 : VirtualMachine::kBadCode);
  }
}

struct StackCase {
  const char* name;
  std::function<void(VirtualMachine&)> preset;
  Code code;
  Stack stack;
};

void PrintTo(const StackCase& c, std::ostream* out) { *out << c.name; }

class PushTest : public VirtualMachineTest, public ::testing::WithParamInterface<StackCase> {};

TEST_P(PushTest, PushesTheOperand) {
  GetParam().preset(machine_);
  Run(Join({GetParam().code, kRet}));
  EXPECT_EQ(machine_.ErrorFlags(), 0);
  EXPECT_EQ(StackOf(machine_), GetParam().stack);
}

const auto kNothing = [](VirtualMachine&) {};

INSTANTIATE_TEST_SUITE_P(
    Push, PushTest,
    ::testing::Values(
        StackCase{"number 5", kNothing, {0x8C, 0x00, 0x05}, {5}},
        StackCase{"number 1000", kNothing, {0x8C, 0x03, 0xE8}, {1000}},
        StackCase{"number 65535", kNothing, {0x8C, 0xFF, 0xFF}, {65535}},
        StackCase{"x3 set", [](VirtualMachine& m) { m.SetBit(BitArea::kInput, 3, true); }, {0x80, 0x03}, {1}},
        StackCase{"x3 clear", [](VirtualMachine& m) { m.SetBit(BitArea::kInput, 4, true); }, {0x80, 0x03}, {0}},
        StackCase{"y200", [](VirtualMachine& m) { m.SetBit(BitArea::kOutput, 200, true); }, {0x8D, 0xC8}, {1}},
        StackCase{"m700", [](VirtualMachine& m) { m.SetBit(BitArea::kMarker, 700, true); }, {0x92, 0xBC}, {1}},
        StackCase{"m700 is not m188",
                  [](VirtualMachine& m) { m.SetBit(BitArea::kMarker, 188, true); },
                  {0x92, 0xBC},
                  {0}},
        StackCase{"m1023", [](VirtualMachine& m) { m.SetBit(BitArea::kMarker, 1023, true); }, {0x93, 0xFF}, {1}},
        StackCase{"ty3", [](VirtualMachine& m) { m.SetBit(BitArea::kTimerOutput, 3, true); }, {0x88, 0x03}, {1}},
        StackCase{"ty3 is not tx3",
                  [](VirtualMachine& m) { m.SetBit(BitArea::kTimerInput, 3, true); },
                  {0x88, 0x03},
                  {0}},
        StackCase{"b300", [](VirtualMachine& m) { m.SetByteRegister(300, 0xAB); }, {0x85, 0x2C}, {0xAB}},
        StackCase{"b511 zero-extended", [](VirtualMachine& m) { m.SetByteRegister(511, 0xFF); }, {0x85, 0xFF}, {0xFF}},
        StackCase{"w7", [](VirtualMachine& m) { m.SetWordRegister(7, 0xBEEF); }, {0x83, 0x07}, {0xBEEF}},
        StackCase{"in order",
                  [](VirtualMachine& m) { m.SetWordRegister(0, 9); },
                  {0x8C, 0x00, 0x01, 0x83, 0x00, 0x8C, 0x00, 0x02},
                  {1, 9, 2}}),
    CaseName<StackCase>);

class LogicTest : public VirtualMachineTest, public ::testing::WithParamInterface<StackCase> {};

TEST_P(LogicTest, ComputesOnTheStack) {
  Run(Join({GetParam().code, kRet}));
  EXPECT_EQ(machine_.ErrorFlags(), 0);
  EXPECT_EQ(StackOf(machine_), GetParam().stack);
}

INSTANTIATE_TEST_SUITE_P(
    StackAndLogic, LogicTest,
    ::testing::Values(StackCase{"dup", kNothing, Join({PushNumber(5), {0x0A}}), {5, 5}},
                      StackCase{"del", kNothing, Join({PushNumber(5), PushNumber(6), {0x09}}), {5}},
                      StackCase{"not of 0", kNothing, Join({PushNumber(0), {0x08}}), {1}},
                      StackCase{"not of 7", kNothing, Join({PushNumber(7), {0x08}}), {0}},
                      StackCase{"and", kNothing, Join({PushNumber(0x0F0F), PushNumber(0x00FF), {0x02}}), {0x000F}},
                      StackCase{"or", kNothing, Join({PushNumber(0x0F0F), PushNumber(0x00FF), {0x04}}), {0x0FFF}},
                      StackCase{"xor", kNothing, Join({PushNumber(0x0F0F), PushNumber(0x00FF), {0x06}}), {0x0FF0}},
                      StackCase{"and keeps what lies below",
                                kNothing,
                                Join({PushNumber(9), PushNumber(1), PushNumber(1), {0x02}}),
                                {9, 1}},
                      StackCase{"shl", kNothing, Join({PushNumber(0x8001), {0x30}}), {0x0002}},
                      StackCase{"shr", kNothing, Join({PushNumber(0x8001), {0x40}}), {0x4000}},
                      StackCase{"nop", kNothing, Join({PushNumber(1), {0x00}}), {1}}),
    CaseName<StackCase>);

// pushr and pushf against every combination of the previous-scan and the current value.
struct EdgeCase {
  BitArea area;
  std::size_t number;
  Code rise;
  Code fall;
};

TEST_F(VirtualMachineTest, PushRiseAndFallCompareWithThePreviousScan) {
  const EdgeCase cases[] = {
      {BitArea::kInput, 7, {0x81, 0x07}, {0x82, 0x07}},
      {BitArea::kOutput, 250, {0x8E, 0xFA}, {0x8F, 0xFA}},
      {BitArea::kMarker, 515, {0x96, 0x03}, {0x9A, 0x03}},
      {BitArea::kTimerOutput, 12, {0x89, 0x0C}, {0x8A, 0x0C}},
  };
  for (const EdgeCase& c : cases) {
    for (int previous = 0; previous < 2; ++previous) {
      for (int current = 0; current < 2; ++current) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.area)) + ": " + std::to_string(previous) + " -> " +
                     std::to_string(current));
        machine_.Reset();
        machine_.LoadCode(Join({c.rise, c.fall, kRet}));
        machine_.SetBit(c.area, c.number, previous != 0);
        machine_.Scan();
        EXPECT_EQ(machine_.PreviousBit(c.area, c.number), previous != 0);
        machine_.SetBit(c.area, c.number, current != 0);
        machine_.Scan();
        EXPECT_EQ(StackOf(machine_), (Stack{static_cast<std::uint16_t>(current && !previous),
                                            static_cast<std::uint16_t>(!current && previous)}));
      }
    }
  }
}

TEST_F(VirtualMachineTest, AnEdgeLastsOneScan) {
  machine_.LoadCode({0x81, 0x00, 0xD0, 0x00, 0x77});  // pushr x0, pop y0, ret
  const int inputs[] = {0, 1, 1, 0, 1};
  const bool outputs[] = {false, true, false, false, true};
  for (std::size_t scan = 0; scan < std::size(inputs); ++scan) {
    machine_.SetBit(BitArea::kInput, 0, inputs[scan] != 0);
    machine_.Scan();
    EXPECT_EQ(machine_.Bit(BitArea::kOutput, 0), outputs[scan]) << "scan " << scan;
  }
}

TEST_F(VirtualMachineTest, EveryBitIsRememberedAtTheEndOfTheScan) {
  // push 1, pop y9 (set during the scan), push 1, pop tx4, ret
  machine_.LoadCode({0x8C, 0x00, 0x01, 0xD0, 0x09, 0x8C, 0x00, 0x01, 0xD8, 0x04, 0x77});
  machine_.SetBit(BitArea::kInput, 255, true);
  machine_.SetBit(BitArea::kMarker, 1000, true);
  machine_.SetBit(BitArea::kTimerOutput, 2, true);
  machine_.Scan();
  EXPECT_TRUE(machine_.PreviousBit(BitArea::kInput, 255));
  EXPECT_TRUE(machine_.PreviousBit(BitArea::kOutput, 9));
  EXPECT_TRUE(machine_.PreviousBit(BitArea::kMarker, 1000));
  EXPECT_TRUE(machine_.PreviousBit(BitArea::kTimerInput, 4));
  EXPECT_TRUE(machine_.PreviousBit(BitArea::kTimerOutput, 2));
  EXPECT_FALSE(machine_.PreviousBit(BitArea::kMarker, 999));
}

// Instructions that store: pop, set, rst and clr.
struct StoreCase {
  const char* name;
  std::function<void(VirtualMachine&)> preset;
  Code code;
  std::function<void(const VirtualMachine&)> check;
};

void PrintTo(const StoreCase& c, std::ostream* out) { *out << c.name; }

class StoreTest : public VirtualMachineTest, public ::testing::WithParamInterface<StoreCase> {};

TEST_P(StoreTest, StoresThePoppedValue) {
  GetParam().preset(machine_);
  Run(Join({GetParam().code, kRet}));
  EXPECT_EQ(machine_.ErrorFlags(), 0);
  EXPECT_TRUE(machine_.Stack().empty());
  GetParam().check(machine_);
}

void SetTimer3(VirtualMachine& m) {
  m.SetTimerValue(3, 5);
  m.SetBit(BitArea::kTimerInput, 3, true);
  m.SetBit(BitArea::kTimerOutput, 3, true);
}

INSTANTIATE_TEST_SUITE_P(
    PopSetRstClr, StoreTest,
    ::testing::Values(
        StoreCase{"pop m300 true",
                  kNothing,
                  Join({PushNumber(7), {0xC1, 0x2C}}),
                  [](const VirtualMachine& m) {
                    EXPECT_TRUE(m.Bit(BitArea::kMarker, 300));
                    EXPECT_FALSE(m.Bit(BitArea::kMarker, 44));
                  }},
        StoreCase{"pop m300 false",
                  [](VirtualMachine& m) { m.SetBit(BitArea::kMarker, 300, true); },
                  Join({PushNumber(0), {0xC1, 0x2C}}),
                  [](const VirtualMachine& m) { EXPECT_FALSE(m.Bit(BitArea::kMarker, 300)); }},
        StoreCase{"pop y5",
                  kNothing,
                  Join({PushNumber(1), {0xD0, 0x05}}),
                  [](const VirtualMachine& m) { EXPECT_TRUE(m.Bit(BitArea::kOutput, 5)); }},
        StoreCase{"pop tx9",
                  kNothing,
                  Join({PushNumber(2), {0xD8, 0x09}}),
                  [](const VirtualMachine& m) {
                    EXPECT_TRUE(m.Bit(BitArea::kTimerInput, 9));
                    EXPECT_FALSE(m.Bit(BitArea::kTimerOutput, 9));
                  }},
        StoreCase{"pop b300 keeps the low byte",
                  kNothing,
                  Join({PushNumber(0x1234), {0xD5, 0x2C}}),
                  [](const VirtualMachine& m) { EXPECT_EQ(m.ByteRegister(300), 0x34); }},
        StoreCase{"pop w9",
                  kNothing,
                  Join({PushNumber(0x1234), {0xD3, 0x09}}),
                  [](const VirtualMachine& m) { EXPECT_EQ(m.WordRegister(9), 0x1234); }},
        StoreCase{"set m1023 true",
                  kNothing,
                  Join({PushNumber(2), {0xCB, 0xFF}}),
                  [](const VirtualMachine& m) { EXPECT_TRUE(m.Bit(BitArea::kMarker, 1023)); }},
        StoreCase{"set m1023 false keeps it",
                  kNothing,
                  Join({PushNumber(0), {0xCB, 0xFF}}),
                  [](const VirtualMachine& m) { EXPECT_FALSE(m.Bit(BitArea::kMarker, 1023)); }},
        StoreCase{"set y7",
                  kNothing,
                  Join({PushNumber(1), {0xDE, 0x07}}),
                  [](const VirtualMachine& m) { EXPECT_TRUE(m.Bit(BitArea::kOutput, 7)); }},
        StoreCase{"rst m512 true",
                  [](VirtualMachine& m) { m.SetBit(BitArea::kMarker, 512, true); },
                  Join({PushNumber(1), {0xCE, 0x00}}),
                  [](const VirtualMachine& m) { EXPECT_FALSE(m.Bit(BitArea::kMarker, 512)); }},
        StoreCase{"rst m512 false keeps it",
                  [](VirtualMachine& m) { m.SetBit(BitArea::kMarker, 512, true); },
                  Join({PushNumber(0), {0xCE, 0x00}}),
                  [](const VirtualMachine& m) { EXPECT_TRUE(m.Bit(BitArea::kMarker, 512)); }},
        StoreCase{"rst y7",
                  [](VirtualMachine& m) { m.SetBit(BitArea::kOutput, 7, true); },
                  Join({PushNumber(1), {0xDF, 0x07}}),
                  [](const VirtualMachine& m) { EXPECT_FALSE(m.Bit(BitArea::kOutput, 7)); }},
        StoreCase{"rst t3 true",
                  SetTimer3,
                  Join({PushNumber(1), {0xD6, 0x03}}),
                  [](const VirtualMachine& m) {
                    EXPECT_EQ(m.TimerValue(3), 0);
                    EXPECT_FALSE(m.Bit(BitArea::kTimerInput, 3));
                    EXPECT_FALSE(m.Bit(BitArea::kTimerOutput, 3));
                  }},
        StoreCase{"rst t3 false keeps it",
                  SetTimer3,
                  Join({PushNumber(0), {0xD6, 0x03}}),
                  [](const VirtualMachine& m) {
                    EXPECT_EQ(m.TimerValue(3), 5);
                    EXPECT_TRUE(m.Bit(BitArea::kTimerInput, 3));
                    EXPECT_TRUE(m.Bit(BitArea::kTimerOutput, 3));
                  }},
        StoreCase{"clr b257 true",
                  [](VirtualMachine& m) { m.SetByteRegister(257, 9); },
                  Join({PushNumber(1), {0xE5, 0x01}}),
                  [](const VirtualMachine& m) { EXPECT_EQ(m.ByteRegister(257), 0); }},
        StoreCase{"clr b257 false keeps it",
                  [](VirtualMachine& m) { m.SetByteRegister(257, 9); },
                  Join({PushNumber(0), {0xE5, 0x01}}),
                  [](const VirtualMachine& m) { EXPECT_EQ(m.ByteRegister(257), 9); }},
        StoreCase{"clr w255",
                  [](VirtualMachine& m) { m.SetWordRegister(255, 9); },
                  Join({PushNumber(3), {0xE3, 0xFF}}),
                  [](const VirtualMachine& m) { EXPECT_EQ(m.WordRegister(255), 0); }}),
    CaseName<StoreCase>);

// Jumps, calls and the end of a scan.
TEST_F(VirtualMachineTest, ControlInstructions) {
  struct Case {
    const char* name;
    Code code;
    Stack stack;
  };
  const Case cases[] = {
      // 0 jmp 6, 3 push 1, 6 push 2, 9 ret
      {"jmp", Join({{0xF0, 0x00, 0x06}, PushNumber(1), PushNumber(2), kRet}), {2}},
      // 0 push v, 3 jz 9, 6 push 1, 9 push 2, 12 ret
      {"jz taken", Join({PushNumber(0), {0xF1, 0x00, 0x09}, PushNumber(1), PushNumber(2), kRet}), {2}},
      {"jz not taken", Join({PushNumber(5), {0xF1, 0x00, 0x09}, PushNumber(1), PushNumber(2), kRet}), {1, 2}},
      {"jnz taken", Join({PushNumber(5), {0xF2, 0x00, 0x09}, PushNumber(1), PushNumber(2), kRet}), {2}},
      {"jnz not taken", Join({PushNumber(0), {0xF2, 0x00, 0x09}, PushNumber(1), PushNumber(2), kRet}), {1, 2}},
      // 0 call 5, 3 ret, 4 push... never, 5 push 7, 8 ret
      {"call and ret", Join({{0xF3, 0x00, 0x05}, kRet, {0x01}, PushNumber(7), kRet}), {7}},
      // 0 call 8, 3 push 1, 6 ret, 7 (invalid), 8 call 13, 11 ret, 12 (invalid), 13 push 2, 16 ret
      {"nested calls",
       Join({{0xF3, 0x00, 0x08}, PushNumber(1), kRet, {0x01}, {0xF3, 0x00, 0x0D}, kRet, {0x01}, PushNumber(2), kRet}),
       {2, 1}},
      {"ret at depth 0 ends the scan", Join({PushNumber(1), kRet, PushNumber(2)}), {1}},
      {"the end of the code memory ends the scan", Join({PushNumber(1), PushNumber(2)}), {1, 2}},
      // 0 call 4, 3 ret, 4 push 3: the called code runs to the end of the memory
      {"the end of the code memory ends the scan inside a call", Join({{0xF3, 0x00, 0x04}, kRet, PushNumber(3)}), {3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    machine_.Reset();
    Run(c.code);
    EXPECT_EQ(machine_.ErrorFlags(), 0);
    EXPECT_EQ(StackOf(machine_), c.stack);
  }
}

TEST_F(VirtualMachineTest, DjnzLoopsUntilTheCounterReachesZeroAndThenDropsIt) {
  // 0 push N, 3 push y0, 5 not, 6 pop y0, 8 djnz 3, 11 ret: y0 toggles N times.
  for (std::uint16_t count : {1, 2, 3, 10}) {
    SCOPED_TRACE(count);
    machine_.Reset();
    Run(Join({PushNumber(count), {0x8D, 0x00, 0x08, 0xD0, 0x00, 0xFD, 0x00, 0x03}, kRet}));
    EXPECT_EQ(machine_.ErrorFlags(), 0);
    EXPECT_TRUE(machine_.Stack().empty());
    EXPECT_EQ(machine_.Bit(BitArea::kOutput, 0), count % 2 == 1);
    EXPECT_EQ(machine_.ExecutedInstructions(), 2u + 4u * count);
  }
}

TEST_F(VirtualMachineTest, ScanEmptiesTheStackFirst) {
  machine_.LoadCode(Join({PushNumber(4)}));
  machine_.Scan();
  machine_.Scan();
  EXPECT_EQ(StackOf(machine_), Stack{4});
}

// A timer input from x0, preset 3, its output to y0.
// push x0, pop tx0, push 3, tmr t0, push ty0, pop y0, ret
const Code kTimerProgram{0x80, 0x00, 0xD8, 0x00, 0x8C, 0x00, 0x03, 0xD9, 0x00, 0x88, 0x00, 0xD0, 0x00, 0x77};

TEST_F(VirtualMachineTest, TimerCountsScansWhileItsInputIsOn) {
  machine_.LoadCode(kTimerProgram);
  struct Step {
    bool input;
    std::uint16_t value;
    bool output;
  };
  const Step steps[] = {{false, 0, false}, {true, 1, false}, {true, 2, false}, {true, 3, true},
                        {true, 3, true},   {false, 0, false}, {true, 1, false}};
  for (std::size_t scan = 0; scan < std::size(steps); ++scan) {
    SCOPED_TRACE(scan);
    machine_.SetBit(BitArea::kInput, 0, steps[scan].input);
    machine_.Scan();
    EXPECT_EQ(machine_.TimerValue(0), steps[scan].value);
    EXPECT_EQ(machine_.Bit(BitArea::kTimerOutput, 0), steps[scan].output);
    EXPECT_EQ(machine_.Bit(BitArea::kOutput, 0), steps[scan].output);
  }
  EXPECT_EQ(machine_.ErrorFlags(), 0);
}

TEST_F(VirtualMachineTest, TimerWithPresetZeroIsOnAtOnceAndALoweredPresetKeepsTheValue) {
  // push 1, pop tx5, push w0, tmr t5, ret
  machine_.LoadCode({0x8C, 0x00, 0x01, 0xD8, 0x05, 0x83, 0x00, 0xD9, 0x05, 0x77});
  machine_.Scan();
  EXPECT_EQ(machine_.TimerValue(5), 0);
  EXPECT_TRUE(machine_.Bit(BitArea::kTimerOutput, 5));

  machine_.SetTimerValue(5, 10);
  machine_.SetWordRegister(0, 4);
  machine_.Scan();
  EXPECT_EQ(machine_.TimerValue(5), 10);
  EXPECT_TRUE(machine_.Bit(BitArea::kTimerOutput, 5));
}

// A counter: reset by x1, input from x0, preset 2, output to y1.
// push x1, rst t1, push x0, pop tx1, push 2, cnt t1, push ty1, pop y1, ret
const Code kCounterProgram{0x80, 0x01, 0xD6, 0x01, 0x80, 0x00, 0xD8, 0x01, 0x8C,
                           0x00, 0x02, 0xDA, 0x01, 0x88, 0x01, 0xD0, 0x01, 0x77};

TEST_F(VirtualMachineTest, CounterCountsRisingEdgesUpToItsPresetUntilReset) {
  machine_.LoadCode(kCounterProgram);
  struct Step {
    bool count;
    bool reset;
    std::uint16_t value;
    bool output;
  };
  const Step steps[] = {
      {true, false, 1, false},  {true, false, 1, false},  {false, false, 1, false}, {true, false, 2, true},
      {false, false, 2, true},  {true, false, 2, true},   {false, false, 2, true},  {false, true, 0, false},
      {true, false, 1, false},
  };
  for (std::size_t scan = 0; scan < std::size(steps); ++scan) {
    SCOPED_TRACE(scan);
    machine_.SetBit(BitArea::kInput, 0, steps[scan].count);
    machine_.SetBit(BitArea::kInput, 1, steps[scan].reset);
    machine_.Scan();
    EXPECT_EQ(machine_.TimerValue(1), steps[scan].value);
    EXPECT_EQ(machine_.Bit(BitArea::kOutput, 1), steps[scan].output);
  }
  EXPECT_EQ(machine_.ErrorFlags(), 0);
}

// Faults end the scan at once: the pop y0 behind the faulting instruction never runs.
TEST_F(VirtualMachineTest, FaultsEndTheScanAndSetTheirFlag) {
  const Code setY0 = Join({PushNumber(1), {0xD0, 0x00}});
  struct Case {
    const char* name;
    Code code;
    std::uint16_t flags;
  };
  const Case cases[] = {
      {"33 pushes", Join({Repeat(PushNumber(1), 33), setY0, kRet}), VirtualMachine::kStackOverflow},
      {"dup of a full stack", Join({Repeat(PushNumber(1), 32), {0x0A}, setY0, kRet}), VirtualMachine::kStackOverflow},
      {"pushr onto a full stack", Join({Repeat(PushNumber(1), 32), {0x81, 0x00}, setY0, kRet}),
       VirtualMachine::kStackOverflow},
      {"del", Join({{0x09}, setY0, kRet}), VirtualMachine::kStackUnderflow},
      {"dup", Join({{0x0A}, setY0, kRet}), VirtualMachine::kStackUnderflow},
      {"not", Join({{0x08}, setY0, kRet}), VirtualMachine::kStackUnderflow},
      {"and of one value", Join({PushNumber(1), {0x02}, setY0, kRet}), VirtualMachine::kStackUnderflow},
      {"or", Join({{0x04}, setY0, kRet}), VirtualMachine::kStackUnderflow},
      {"xor", Join({{0x06}, setY0, kRet}), VirtualMachine::kStackUnderflow},
      {"shl", Join({{0x30}, setY0, kRet}), VirtualMachine::kStackUnderflow},
      {"shr", Join({{0x40}, setY0, kRet}), VirtualMachine::kStackUnderflow},
      {"pop m", Join({{0xC0, 0x01}, setY0, kRet}), VirtualMachine::kStackUnderflow},
      {"pop w", Join({{0xD3, 0x01}, setY0, kRet}), VirtualMachine::kStackUnderflow},
      {"set y", Join({{0xDE, 0x01}, setY0, kRet}), VirtualMachine::kStackUnderflow},
      {"rst t", Join({{0xD6, 0x01}, setY0, kRet}), VirtualMachine::kStackUnderflow},
      {"clr b", Join({{0xE4, 0x01}, setY0, kRet}), VirtualMachine::kStackUnderflow},
      {"tmr", Join({{0xD9, 0x01}, setY0, kRet}), VirtualMachine::kStackUnderflow},
      {"cnt", Join({{0xDA, 0x01}, setY0, kRet}), VirtualMachine::kStackUnderflow},
      {"jz", Join({{0xF1, 0x00, 0x03}, setY0, kRet}), VirtualMachine::kStackUnderflow},
      {"jnz", Join({{0xF2, 0x00, 0x03}, setY0, kRet}), VirtualMachine::kStackUnderflow},
      {"djnz", Join({{0xFD, 0x00, 0x03}, setY0, kRet}), VirtualMachine::kStackUnderflow},
      {"unknown opcode", Join({{0x01}, setY0, kRet}), VirtualMachine::kBadCode},
      {"push t (0x86)", Join({{0x86, 0x03}, setY0, kRet}), VirtualMachine::kBadCode},
      {"tmr with a number above 255 (0xDB)", Join({PushNumber(1), {0xDB, 0x00}, setY0, kRet}),
       VirtualMachine::kBadCode},
      {"jmp past the end", Join({{0xF0, 0x01, 0x00}, setY0, kRet}), VirtualMachine::kBadCode},
      {"jmp to the end itself", Join({{0xF0, 0x00, 0x09}, setY0, kRet}), VirtualMachine::kBadCode},
      {"call past the end", Join({{0xF3, 0x00, 0xFF}, setY0, kRet}), VirtualMachine::kBadCode},
      {"jz taken past the end", Join({PushNumber(0), {0xF1, 0x10, 0x00}, setY0, kRet}), VirtualMachine::kBadCode},
      {"djnz jumping past the end", Join({PushNumber(2), {0xFD, 0x10, 0x00}, setY0, kRet}), VirtualMachine::kBadCode},
      {"17 nested calls", Join({setY0, {0xF3, 0x00, 0x05}}), VirtualMachine::kBadCode},
      {"an instruction cut by the end of the code", {0x00, 0x8C, 0x00}, VirtualMachine::kBadCode},
      {"an endless loop", Join({{0xF0, 0x00, 0x00}, setY0, kRet}), VirtualMachine::kInstructionLimitExceeded},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    machine_.Reset();
    Run(c.code);
    EXPECT_EQ(machine_.ErrorFlags(), c.flags);
    // Only the nested calls set y0 before their fault.
    EXPECT_EQ(machine_.Bit(BitArea::kOutput, 0), std::string(c.name) == "17 nested calls");
  }
}

TEST_F(VirtualMachineTest, SixteenNestedCallsAreAllowed) {
  // 0 push N, 3 call 7, 6 ret, 7 djnz 11, 10 ret, 11 call 7, 14 ret: the code at 7 calls itself
  // while the counter on the stack is not 0, N calls deep.
  const Code calls = Join({{0xF3, 0x00, 0x07}, kRet, {0xFD, 0x00, 0x0B}, kRet, {0xF3, 0x00, 0x07}, kRet});
  Run(Join({PushNumber(16), calls}));
  EXPECT_EQ(machine_.ErrorFlags(), 0);
  EXPECT_TRUE(machine_.Stack().empty());

  machine_.Reset();
  Run(Join({PushNumber(17), calls}));
  EXPECT_EQ(machine_.ErrorFlags(), VirtualMachine::kBadCode);
}

TEST_F(VirtualMachineTest, ThirtyTwoValuesFitOnTheStack) {
  Run(Join({Repeat(PushNumber(3), 32), kRet}));
  EXPECT_EQ(machine_.ErrorFlags(), 0);
  EXPECT_EQ(machine_.Stack().size(), 32u);
}

TEST_F(VirtualMachineTest, OneMillionInstructionsPerScanAreAllowedAndOneMoreIsAFault) {
  // push 32258; loop: 30 nop, djnz loop; ret = 1 + 32258 * 31 + 1 = 1,000,000 instructions.
  const Code loop = Join({Repeat({0x00}, 30), {0xFD, 0x00, 0x03}});
  Run(Join({PushNumber(32258), loop, kRet}));
  EXPECT_EQ(machine_.ErrorFlags(), 0);
  EXPECT_EQ(machine_.ExecutedInstructions(), 1000000u);

  Run(Join({PushNumber(32258), loop, {0x00}, kRet}));
  EXPECT_EQ(machine_.ErrorFlags(), VirtualMachine::kInstructionLimitExceeded);
  EXPECT_EQ(machine_.ExecutedInstructions(), 1000000u);
}

TEST_F(VirtualMachineTest, FaultFlagsStayUntilResetWhileLaterScansRun) {
  // 0 push x0, 2 jz 6 (over the del), 5 del, 6 push 1, 9 pop y0, 11 ret
  machine_.LoadCode({0x80, 0x00, 0xF1, 0x00, 0x06, 0x09, 0x8C, 0x00, 0x01, 0xD0, 0x00, 0x77});
  machine_.SetBit(BitArea::kInput, 0, true);
  machine_.Scan();  // del of an empty stack
  EXPECT_EQ(machine_.ErrorFlags(), VirtualMachine::kStackUnderflow);
  EXPECT_FALSE(machine_.Bit(BitArea::kOutput, 0));

  machine_.SetBit(BitArea::kInput, 0, false);
  machine_.Scan();  // runs through
  EXPECT_TRUE(machine_.Bit(BitArea::kOutput, 0));
  EXPECT_EQ(machine_.ErrorFlags(), VirtualMachine::kStackUnderflow);

  machine_.Reset();
  EXPECT_EQ(machine_.ErrorFlags(), 0);
}

TEST_F(VirtualMachineTest, FlagsOfDifferentFaultsAccumulate) {
  // 0 push x0, 2 jz 7, 5 del, 6 ret, 7 an unknown opcode
  machine_.LoadCode({0x80, 0x00, 0xF1, 0x00, 0x07, 0x09, 0x77, 0x01});
  machine_.SetBit(BitArea::kInput, 0, true);
  machine_.Scan();
  machine_.SetBit(BitArea::kInput, 0, false);
  machine_.Scan();
  EXPECT_EQ(machine_.ErrorFlags(), VirtualMachine::kStackUnderflow | VirtualMachine::kBadCode);
}

TEST_F(VirtualMachineTest, ResetClearsTheStateButKeepsTheProgramAndTheInputs) {
  const Code program = Join({PushNumber(1), PushNumber(2), {0x09}, {0x09}, {0x09}});  // underflow at the end
  machine_.LoadCode(program);
  machine_.SetBit(BitArea::kInput, 17, true);
  machine_.SetBit(BitArea::kOutput, 18, true);
  machine_.SetBit(BitArea::kMarker, 900, true);
  machine_.SetBit(BitArea::kTimerInput, 20, true);
  machine_.SetBit(BitArea::kTimerOutput, 21, true);
  machine_.SetTimerValue(22, 5);
  machine_.SetByteRegister(500, 6);
  machine_.SetWordRegister(200, 7);
  machine_.Scan();
  ASSERT_EQ(machine_.ErrorFlags(), VirtualMachine::kStackUnderflow);
  ASSERT_TRUE(machine_.PreviousBit(BitArea::kInput, 17));

  machine_.Reset();
  EXPECT_EQ(machine_.ErrorFlags(), 0);
  EXPECT_TRUE(machine_.Stack().empty());
  EXPECT_TRUE(machine_.Bit(BitArea::kInput, 17));
  EXPECT_FALSE(machine_.PreviousBit(BitArea::kInput, 17));
  EXPECT_FALSE(machine_.Bit(BitArea::kOutput, 18));
  EXPECT_FALSE(machine_.Bit(BitArea::kMarker, 900));
  EXPECT_FALSE(machine_.Bit(BitArea::kTimerInput, 20));
  EXPECT_FALSE(machine_.Bit(BitArea::kTimerOutput, 21));
  EXPECT_FALSE(machine_.PreviousBit(BitArea::kMarker, 900));
  EXPECT_EQ(machine_.TimerValue(22), 0);
  EXPECT_EQ(machine_.ByteRegister(500), 0);
  EXPECT_EQ(machine_.WordRegister(200), 0);
  EXPECT_EQ(Code(machine_.Code().begin(), machine_.Code().end()), program);
}

TEST_F(VirtualMachineTest, ANewMachineHoldsASingleRet) {
  EXPECT_EQ(Code(machine_.Code().begin(), machine_.Code().end()), kRet);
  machine_.Scan();
  EXPECT_EQ(machine_.ExecutedInstructions(), 1u);
  EXPECT_EQ(machine_.ErrorFlags(), 0);
}

TEST_F(VirtualMachineTest, WordsMapBitIModSixteenOfWordIDivSixteen) {
  machine_.SetWord(BitArea::kMarker, 3, 0x8001);
  EXPECT_TRUE(machine_.Bit(BitArea::kMarker, 48));
  EXPECT_TRUE(machine_.Bit(BitArea::kMarker, 63));
  EXPECT_FALSE(machine_.Bit(BitArea::kMarker, 49));
  machine_.SetBit(BitArea::kOutput, 255, true);
  machine_.SetBit(BitArea::kOutput, 241, true);
  EXPECT_EQ(machine_.Word(BitArea::kOutput, 15), 0x8002);
  EXPECT_THROW(machine_.Word(BitArea::kOutput, 16), std::out_of_range);
  EXPECT_THROW(machine_.SetBit(BitArea::kTimerInput, 256, true), std::out_of_range);
  EXPECT_NO_THROW(machine_.SetWord(BitArea::kMarker, 63, 1));
}

// The patterns that logic runs are made of, a case or more per row of the table: the pattern's
// bytes where the run holds `depth` values of its own (x0, then x1, pushed before it), how many
// instructions the finder takes there as one row (0: the run ends), and for a whole row what the
// scan computes with it, for every value of x0, x1, m5 and m5's previous-scan value p. Every row
// must be met, and each taken in whole by a case that checks what it computes.
struct PatternInputs {
  bool x0, x1, m, p;
};
struct PatternResult {
  Stack stack;
  bool m;  // m5 after the scan
};
using PatternEffect = std::function<PatternResult(const PatternInputs&)>;

struct PatternCase {
  const char* name;
  int depth;
  Code pattern;
  std::size_t taken;
  PatternEffect effect;  // null where the finder does not take the whole pattern as a row
};

void PrintTo(const PatternCase& c, std::ostream* out) { *out << c.name; }

std::uint16_t B(bool value) { return value ? 1 : 0; }

// clang-format off
const PatternCase kPatternCases[] = {
    {"nop",                      1, {0x00},             1, [](auto& in) { return PatternResult{{B(in.x0)}, in.m}; }},
    {"push m, and",              1, {0x90, 0x05, 0x02}, 2, [](auto& in) { return PatternResult{{B(in.x0 && in.m)}, in.m}; }},
    {"push m, or",               1, {0x90, 0x05, 0x04}, 2, [](auto& in) { return PatternResult{{B(in.x0 || in.m)}, in.m}; }},
    {"push m, xor",              1, {0x90, 0x05, 0x06}, 2, [](auto& in) { return PatternResult{{B(in.x0 != in.m)}, in.m}; }},
    {"push m, not, and",         1, {0x90, 0x05, 0x08, 0x02}, 3,
     [](auto& in) { return PatternResult{{B(in.x0 && !in.m)}, in.m}; }},
    {"push m, not, or",          1, {0x90, 0x05, 0x08, 0x04}, 3,
     [](auto& in) { return PatternResult{{B(in.x0 || !in.m)}, in.m}; }},
    {"push m, not",              0, {0x90, 0x05, 0x08}, 2, [](auto& in) { return PatternResult{{B(!in.m)}, in.m}; }},
    {"push m",                   0, {0x90, 0x05},       1, [](auto& in) { return PatternResult{{B(in.m)}, in.m}; }},
    {"push m onto values",       1, {0x90, 0x05},       1, [](auto& in) { return PatternResult{{B(in.x0), B(in.m)}, in.m}; }},
    {"pushr m",                  0, {0x94, 0x05},       1, [](auto& in) { return PatternResult{{B(in.m && !in.p)}, in.m}; }},
    {"pushf m",                  0, {0x98, 0x05},       1, [](auto& in) { return PatternResult{{B(!in.m && in.p)}, in.m}; }},
    {"dup, pop m",               1, {0x0A, 0xC0, 0x05}, 2, [](auto& in) { return PatternResult{{B(in.x0)}, in.x0}; }},
    {"dup, set m",               1, {0x0A, 0xC8, 0x05}, 2, [](auto& in) { return PatternResult{{B(in.x0)}, in.m || in.x0}; }},
    {"dup, rst m",               1, {0x0A, 0xCC, 0x05}, 2, [](auto& in) { return PatternResult{{B(in.x0)}, in.m && !in.x0}; }},
    {"dup",                      1, {0x0A},             1, [](auto& in) { return PatternResult{{B(in.x0), B(in.x0)}, in.m}; }},
    {"and",                      2, {0x02},             1, [](auto& in) { return PatternResult{{B(in.x0 && in.x1)}, in.m}; }},
    {"or",                       2, {0x04},             1, [](auto& in) { return PatternResult{{B(in.x0 || in.x1)}, in.m}; }},
    {"xor",                      2, {0x06},             1, [](auto& in) { return PatternResult{{B(in.x0 != in.x1)}, in.m}; }},
    {"not",                      1, {0x08},             1, [](auto& in) { return PatternResult{{B(!in.x0)}, in.m}; }},
    {"not of the top only",      2, {0x08},             1, [](auto& in) { return PatternResult{{B(in.x0), B(!in.x1)}, in.m}; }},
    {"pop m",                    1, {0xC0, 0x05},       1, [](auto& in) { return PatternResult{{}, in.x0}; }},
    {"pop m of the top",         2, {0xC0, 0x05},       1, [](auto& in) { return PatternResult{{B(in.x0)}, in.x1}; }},
    {"set m",                    1, {0xC8, 0x05},       1, [](auto& in) { return PatternResult{{}, in.m || in.x0}; }},
    {"rst m",                    1, {0xCC, 0x05},       1, [](auto& in) { return PatternResult{{}, in.m && !in.x0}; }},
    {"push a number, tmr",       1, {0x8C, 0x00, 0x03, 0xD9, 0x05}, 2,
     [](auto& in) { return PatternResult{{B(in.x0)}, in.m}; }},
    {"push a number, cnt",       1, {0x8C, 0x00, 0x03, 0xDA, 0x05}, 2,
     [](auto& in) { return PatternResult{{B(in.x0)}, in.m}; }},

    // Where no row fits, or a shorter one than the pattern.
    {"and of one value",         1, {0x02},             0, nullptr},
    {"not of no value",          0, {0x08},             0, nullptr},
    {"dup of no value",          0, {0x0A},             0, nullptr},
    {"pop of no value",          0, {0xC0, 0x05},       0, nullptr},
    {"push onto a full run",    32, {0x90, 0x05},       0, nullptr},
    {"push m, not onto a full run", 32, {0x90, 0x05, 0x08}, 0, nullptr},
    {"dup onto a full run",     32, {0x0A},             0, nullptr},
    {"and on a full run",       32, {0x02},             1, nullptr},
    {"push m, and on a full run", 32, {0x90, 0x05, 0x02}, 2, nullptr},
    {"push m, and of no value",  0, {0x90, 0x05, 0x02}, 1, nullptr},
    {"push m, not, and of no value", 0, {0x90, 0x05, 0x08, 0x02}, 2, nullptr},
    {"push m, not, xor",         1, {0x90, 0x05, 0x08, 0x06}, 2, nullptr},
    {"dup, pop w",               1, {0x0A, 0xD3, 0x00}, 1, nullptr},
    {"push w",                   0, {0x83, 0x00},       0, nullptr},
    {"push a number",            0, {0x8C, 0x00, 0x01}, 0, nullptr},
    {"pop y",                    1, {0xD0, 0x05},       1, nullptr},
    {"pop tx",                   1, {0xD8, 0x05},       1, nullptr},
    {"rst t",                    1, {0xD6, 0x05},       0, nullptr},
    {"jz",                       1, {0xF1, 0x00, 0x00}, 0, nullptr},
};
// clang-format on

// x0, x1, ... as the run's own values, then a nop, so that no row takes the last of them
// together with the pattern.
Code PatternProgram(const PatternCase& c) {
  Code code;
  for (int i = 0; i < c.depth; ++i) code.insert(code.end(), {0x80, static_cast<std::uint8_t>(i)});
  code.push_back(0x00);
  code.insert(code.end(), c.pattern.begin(), c.pattern.end());
  code.push_back(0x77);
  return code;
}

// The row the finder takes for a case's pattern, or null.
const vm::LogicPattern* RowOf(const PatternCase& c) {
  const std::vector<vm::Step> steps = vm::DecodeSteps(PatternProgram(c));
  return vm::MatchLogicPattern(steps, 2 * static_cast<std::size_t>(c.depth) + 1, c.depth);
}

class LogicRunPatternTest : public ::testing::TestWithParam<PatternCase> {};

TEST_P(LogicRunPatternTest, IsTakenWhereItFitsAndComputesWhatItsInstructionsDo) {
  const PatternCase& c = GetParam();
  const vm::LogicPattern* row = RowOf(c);
  EXPECT_EQ(row == nullptr ? 0 : vm::LengthOf(*row), c.taken);
  if (c.effect == nullptr) return;

  // The whole program is one run, and the scan evaluates it.
  const Code code = PatternProgram(c);
  std::vector<vm::Step> steps = vm::DecodeSteps(code);
  const vm::LogicRuns runs = vm::FindLogicRuns(steps);
  ASSERT_FALSE(runs.runs.empty());
  EXPECT_EQ(steps[0].exec, vm::Exec::kLogic);
  EXPECT_EQ(runs.runs[0].end, code.size() - 1);
  for (int bits = 0; bits < 16; ++bits) {
    const PatternInputs in{(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0, (bits & 8) != 0};
    SCOPED_TRACE("x0 x1 m p = " + std::to_string(in.x0) + std::to_string(in.x1) + std::to_string(in.m) +
                 std::to_string(in.p));
    VirtualMachine machine;
    machine.SetBit(BitArea::kMarker, 5, in.p);
    machine.Scan();  // m5's previous-scan value
    machine.LoadCode(code);
    machine.SetBit(BitArea::kInput, 0, in.x0);
    machine.SetBit(BitArea::kInput, 1, in.x1);
    machine.SetBit(BitArea::kMarker, 5, in.m);
    machine.Scan();
    const PatternResult expected = c.effect(in);
    EXPECT_EQ(machine.ErrorFlags(), 0);
    EXPECT_EQ(StackOf(machine), expected.stack);
    EXPECT_EQ(machine.Bit(BitArea::kMarker, 5), expected.m);
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, LogicRunPatternTest, ::testing::ValuesIn(kPatternCases), CaseName<PatternCase>);

// A timer and a counter held in a run step between the entries before and after them: the coil
// after each sees the output bit as the step left it, in the same scan.
TEST(LogicRunTest, TimersAndCountersStepBetweenTheEntriesAroundThem) {
  // push x0, pop tx5, push 2, tmr 5, push ty5, pop y0, push x1, pop tx6, push 2, cnt 6, push ty6, pop y1
  const Code code{0x80, 0x00, 0xD8, 0x05, 0x8C, 0x00, 0x02, 0xD9, 0x05, 0x88, 0x05, 0xD0, 0x00,
                  0x80, 0x01, 0xD8, 0x06, 0x8C, 0x00, 0x02, 0xDA, 0x06, 0x88, 0x06, 0xD0, 0x01, 0x77};
  std::vector<vm::Step> steps = vm::DecodeSteps(code);
  const vm::LogicRuns runs = vm::FindLogicRuns(steps);
  ASSERT_EQ(runs.runs.size(), 1u);
  EXPECT_EQ(runs.runs[0].end, code.size() - 1);
  EXPECT_EQ(runs.actions.size(), 2u);

  VirtualMachine machine;
  machine.LoadCode(code);
  struct Scan {
    bool x0, x1;
    std::uint16_t timer, counter;
    bool y0, y1;
  };
  // The counter counts rises of x1; the timer counts scans while x0 is on and clears without it.
  const Scan scans[] = {{true, true, 1, 1, false, false},  {true, false, 2, 1, true, false},
                        {true, true, 2, 2, true, true},    {false, true, 0, 2, false, true},
                        {true, false, 1, 2, false, true}};
  for (const Scan& scan : scans) {
    machine.SetBit(BitArea::kInput, 0, scan.x0);
    machine.SetBit(BitArea::kInput, 1, scan.x1);
    machine.Scan();
    EXPECT_EQ(machine.ErrorFlags(), 0);
    EXPECT_EQ(machine.TimerValue(5), scan.timer);
    EXPECT_EQ(machine.TimerValue(6), scan.counter);
    EXPECT_EQ(machine.Bit(BitArea::kOutput, 0), scan.y0);
    EXPECT_EQ(machine.Bit(BitArea::kOutput, 1), scan.y1);
  }
}

// A run that begins on values left on the stack takes them only when they are bits: a word
// register's value is no bit, and its and with a contact, or its coil, are what the instructions
// compute on the whole word.
TEST(LogicRunTest, ARunTakesValuesFromTheStackOnlyWhenTheyAreBits) {
  // push w0, push w1, push x0, and, pop y0, pop y1, push w2, not, pop y2
  const Code code{0x83, 0x00, 0x83, 0x01, 0x80, 0x00, 0x02, 0xD0, 0x00, 0xD0, 0x01,
                  0x83, 0x02, 0x08, 0xD0, 0x02, 0x77};
  std::vector<vm::Step> steps = vm::DecodeSteps(code);
  const vm::LogicRuns runs = vm::FindLogicRuns(steps);
  ASSERT_FALSE(runs.runs.empty());
  EXPECT_GT(runs.runs[0].takes, 0);
  struct Case {
    std::uint16_t w0, w1, w2;
    bool y0, y1, y2;
  };
  const Case cases[] = {{1, 1, 0, true, true, true}, {0, 1, 1, true, false, false},
                        {3, 2, 2, false, true, false}, {2, 3, 5, true, true, false}};
  for (const Case& c : cases) {
    VirtualMachine machine;
    machine.LoadCode(code);
    machine.SetBit(BitArea::kInput, 0, true);
    machine.SetWordRegister(0, c.w0);
    machine.SetWordRegister(1, c.w1);
    machine.SetWordRegister(2, c.w2);
    machine.Scan();
    SCOPED_TRACE("w0 w1 w2 = " + std::to_string(c.w0) + " " + std::to_string(c.w1) + " " + std::to_string(c.w2));
    EXPECT_EQ(machine.ErrorFlags(), 0);
    EXPECT_EQ(machine.ExecutedInstructions(), 10u);
    EXPECT_EQ(machine.Bit(BitArea::kOutput, 0), c.y0);
    EXPECT_EQ(machine.Bit(BitArea::kOutput, 1), c.y1);
    EXPECT_EQ(machine.Bit(BitArea::kOutput, 2), c.y2);
  }
}

// Rungs of bit logic made at random over a few bits, so that a run's entries fold into each
// other in every way (through values that later entries read or not, coils copying the top,
// coils on bits that a later contact reads), against the instructions stepped plainly.
class BitRungs {
 public:
  explicit BitRungs(unsigned seed) : random_(seed) {}

  Code Make() {
    Code code;
    const unsigned rungs = 1 + Below(4);
    for (unsigned r = 0; r < rungs; ++r) {
      Contact(code);
      for (unsigned i = Below(5); i > 0; --i) {
        if (Below(4) == 0) {
          Contact(code);
          Contact(code);
          code.push_back(Below(2) == 0 ? 0x02 : 0x04);
        } else {
          Contact(code);
        }
        code.push_back(kLogic[Below(3)]);
      }
      const unsigned coils = 1 + Below(3);
      for (unsigned i = 0; i < coils; ++i) {
        if (i + 1 < coils) code.push_back(0x0A);
        code.push_back(kCoils[Below(std::size(kCoils))]);
        code.push_back(static_cast<std::uint8_t>(Below(4)));
      }
    }
    code.push_back(0x77);
    return code;
  }

  unsigned Below(unsigned bound) { return std::uniform_int_distribution<unsigned>(0, bound - 1)(random_); }

 private:
  static constexpr std::uint8_t kLogic[] = {0x02, 0x04, 0x06};
  static constexpr std::uint8_t kCoils[] = {0xC0, 0xC8, 0xCC, 0xD0, 0xDE, 0xDF};  // pop, set, rst m; pop, set, rst y
  void Contact(Code& code) {
    static constexpr std::uint8_t kContacts[] = {0x80, 0x81, 0x82, 0x90, 0x94, 0x98, 0x8D};  // x, m, y and edges
    code.push_back(kContacts[Below(std::size(kContacts))]);
    code.push_back(static_cast<std::uint8_t>(Below(4)));
    if (Below(4) == 0) code.push_back(0x08);
  }
  std::mt19937 random_;
};

// The bits of x0-x3, y0-y3, m0-m3 and their previous-scan values, stepped through a rung program
// one instruction at a time.
struct PlainBits {
  bool now[3][4]{};
  bool before[3][4]{};

  void Scan(const Code& code) {
    std::vector<int> stack;
    for (std::size_t pc = 0; code[pc] != 0x77;) {
      const std::uint8_t op = code[pc];
      const auto bit = [&](std::uint8_t first, bool previous) -> bool& {
        const int area = first == 0x80 || first == 0x81 || first == 0x82 ? 0 : first == 0x8D || first >= 0xD0 ? 1 : 2;
        return previous ? before[area][code[pc + 1]] : now[area][code[pc + 1]];
      };
      int top = 0;
      switch (op) {
        case 0x02: top = stack.back(); stack.pop_back(); stack.back() &= top; pc += 1; continue;
        case 0x04: top = stack.back(); stack.pop_back(); stack.back() |= top; pc += 1; continue;
        case 0x06: top = stack.back(); stack.pop_back(); stack.back() ^= top; pc += 1; continue;
        case 0x08: stack.back() = stack.back() == 0 ? 1 : 0; pc += 1; continue;
        case 0x0A: stack.push_back(stack.back()); pc += 1; continue;
        case 0x80: case 0x90: case 0x8D: stack.push_back(bit(op, false)); break;
        case 0x81: case 0x94: stack.push_back(bit(op, false) && !bit(op, true)); break;
        case 0x82: case 0x98: stack.push_back(!bit(op, false) && bit(op, true)); break;
        case 0xC0: case 0xD0: bit(op, false) = stack.back() != 0; stack.pop_back(); break;
        case 0xC8: case 0xDE: if (stack.back() != 0) bit(op, false) = true; stack.pop_back(); break;
        case 0xCC: case 0xDF: if (stack.back() != 0) bit(op, false) = false; stack.pop_back(); break;
        default: ADD_FAILURE() << "no such instruction in a rung"; return;
      }
      pc += 2;
    }
    for (int area = 0; area < 3; ++area) {
      for (int i = 0; i < 4; ++i) before[area][i] = now[area][i];
    }
  }
};

TEST(LogicRunTest, RandomRungsComputeWhatTheirInstructionsDo) {
  BitRungs rungs(1214);
  for (int program = 0; program < 2000; ++program) {
    const Code code = rungs.Make();
    VirtualMachine machine;
    machine.LoadCode(code);
    PlainBits plain;
    for (int scan = 0; scan < 4; ++scan) {
      for (int i = 0; i < 4; ++i) {
        plain.now[0][i] = rungs.Below(2) == 0;
        machine.SetBit(BitArea::kInput, static_cast<std::size_t>(i), plain.now[0][i]);
      }
      machine.Scan();
      plain.Scan(code);
      ASSERT_EQ(machine.ErrorFlags(), 0);
      for (int i = 0; i < 4; ++i) {
        const auto n = static_cast<std::size_t>(i);
        ASSERT_EQ(machine.Bit(BitArea::kOutput, n), plain.now[1][i]) << "program " << program << " scan " << scan;
        ASSERT_EQ(machine.Bit(BitArea::kMarker, n), plain.now[2][i]) << "program " << program << " scan " << scan;
      }
      ASSERT_TRUE(machine.Stack().empty());
    }
  }
}

// A run that ends on a jz or jnz decides it itself. A condition that is one contact, made or
// broken, is read from the contact's bit with no entry; one of two contacts keeps its entry. The
// block after the jump runs or is skipped as the jump says, and counts as the jump's.
struct DecidedJumpCase {
  const char* name;
  Code condition;         // the run before the jump
  std::uint8_t jump;      // jz or jnz
  std::uint32_t entries;  // the run's entries
  bool skips[2];          // whether the block is skipped with x0 off, on
};

TEST(LogicRunTest, ARunDecidesTheJumpItEndsOn) {
  const DecidedJumpCase cases[] = {
      {"contact, jz", {0x80, 0x00}, 0xF1, 0, {true, false}},
      {"break contact, jz", {0x80, 0x00, 0x08}, 0xF1, 0, {false, true}},
      {"contact, jnz", {0x80, 0x00}, 0xF2, 0, {false, true}},
      {"break contact, jnz", {0x80, 0x00, 0x08}, 0xF2, 0, {true, false}},
      {"contact and contact, jz", {0x80, 0x00, 0x80, 0x01, 0x02}, 0xF1, 1, {true, false}},
      {"contact and coil, jz", {0x80, 0x00, 0x0A, 0xD0, 0x02}, 0xF1, 1, {true, false}},
  };
  for (const DecidedJumpCase& c : cases) {
    SCOPED_TRACE(c.name);
    // condition, jump past the block, block: push 1, pop y0; label: ret. x1 is on.
    const std::size_t label = c.condition.size() + 3 + 5;
    const Code code = Join({c.condition, {c.jump, 0x00, static_cast<std::uint8_t>(label)}, PushNumber(1), {0xD0, 0x00},
                            kRet});
    std::vector<vm::Step> steps = vm::DecodeSteps(code);
    const vm::LogicRuns runs = vm::FindLogicRuns(steps);
    ASSERT_EQ(steps[0].exec, vm::Exec::kLogic);
    const vm::LogicRun& run = runs.runs[steps[0].operand];
    EXPECT_NE(run.jump, vm::RunJump::kNone);
    EXPECT_EQ(run.end, c.condition.size() + 3);
    EXPECT_EQ(run.count, c.entries);
    for (int x0 = 0; x0 < 2; ++x0) {
      VirtualMachine machine;
      machine.LoadCode(code);
      machine.SetBit(BitArea::kInput, 0, x0 == 1);
      machine.SetBit(BitArea::kInput, 1, true);
      machine.Scan();
      const bool skipped = c.skips[x0];
      const unsigned long condition = c.condition.size() == 2 ? 1 : c.condition.size() == 3 ? 2 : 3;
      EXPECT_EQ(machine.ErrorFlags(), 0);
      EXPECT_EQ(machine.Bit(BitArea::kOutput, 0), !skipped) << "x0 " << x0;
      EXPECT_EQ(machine.ExecutedInstructions(), condition + 1 + (skipped ? 0 : 2) + 1) << "x0 " << x0;
      EXPECT_TRUE(machine.Stack().empty());
    }
  }
}

// A jump that a run would decide is its own step where code jumps to it, and a run that decides a
// jump past the code's end faults only when the jump is taken.
TEST(LogicRunTest, AJumpThatIsJumpedToOrLeavesTheCodeIsDecidedAsItsOwnStepWould) {
  // push x0, jmp 7, push x1, jz 13, push 1, ret: the jz is a target, so the run does not take it.
  const Code target{0x80, 0x00, 0xF0, 0x00, 0x07, 0x80, 0x01, 0xF1, 0x00, 0x0D, 0x8C, 0x00, 0x01, 0x77};
  std::vector<vm::Step> steps = vm::DecodeSteps(target);
  const vm::LogicRuns runs = vm::FindLogicRuns(steps);
  for (const vm::LogicRun& run : runs.runs) EXPECT_EQ(run.jump, vm::RunJump::kNone);
  // push x0, not, jz 6 (the code's size, then beyond it)
  for (std::uint8_t beyond : {std::uint8_t{6}, std::uint8_t{9}}) {
    const Code end{0x80, 0x00, 0x08, 0xF1, 0x00, beyond};
    for (int x0 = 0; x0 < 2; ++x0) {
      VirtualMachine machine;
      machine.LoadCode(end);
      machine.SetBit(BitArea::kInput, 0, x0 == 1);
      machine.Scan();
      EXPECT_EQ(machine.ErrorFlags(), x0 == 1 ? VirtualMachine::kBadCode : 0) << "x0 " << x0;
      EXPECT_EQ(machine.ExecutedInstructions(), 3u);
    }
  }
}

// The coil of a timer's input right before the timer (dup, pop tx, push preset, tmr) is done by
// the timer's step, not by an entry of its own; the timers still see their inputs in order.
TEST(LogicRunTest, ATimersInputCoilIsPartOfItsStep) {
  // push x0, dup, pop tx5, push 1, tmr 5, dup, pop tx6, push 2, cnt 6, pop tx7, push 1, tmr 7, ret
  const Code code{0x80, 0x00, 0x0A, 0xD8, 0x05, 0x8C, 0x00, 0x01, 0xD9, 0x05, 0x0A, 0xD8, 0x06,
                  0x8C, 0x00, 0x02, 0xDA, 0x06, 0xD8, 0x07, 0x8C, 0x00, 0x01, 0xD9, 0x07, 0x77};
  std::vector<vm::Step> steps = vm::DecodeSteps(code);
  const vm::LogicRuns runs = vm::FindLogicRuns(steps);
  ASSERT_EQ(runs.runs.size(), 1u);
  ASSERT_EQ(runs.actions.size(), 3u);
  EXPECT_EQ(runs.entries.size(), 1u);  // push x0 with pop tx5 as its second cell
  EXPECT_EQ(runs.actions[1].to, vm::kTimerInputBase + 6);
  EXPECT_EQ(runs.actions[2].to, vm::kTimerInputBase + 7);
  VirtualMachine machine;
  machine.LoadCode(code);
  for (bool x0 : {true, false, true}) {
    machine.SetBit(BitArea::kInput, 0, x0);
    machine.Scan();
    for (std::size_t t : {5u, 6u, 7u}) EXPECT_EQ(machine.Bit(BitArea::kTimerInput, t), x0) << "tx" << t;
    EXPECT_EQ(machine.Bit(BitArea::kTimerOutput, 5), x0);
    EXPECT_EQ(machine.Bit(BitArea::kTimerOutput, 7), x0);
  }
  EXPECT_EQ(machine.TimerValue(6), 2u);  // two rises, its preset
  EXPECT_TRUE(machine.Bit(BitArea::kTimerOutput, 6));
}

// A block's condition alone is a run with nothing but its jump to decide; a jump whose address lies
// beyond the code is left to its own step, which faults only when it is taken.
TEST(LogicRunTest, AConditionAloneIsDecidedByItsRunButNotAJumpBeyondTheCode) {
  for (const std::uint8_t far : {std::uint8_t{0x0A}, std::uint8_t{0x7F}}) {
    SCOPED_TRACE("jz " + std::to_string(far));
    // push x0, jz far, push 1, pop y0; 10: ret
    const Code code{0x80, 0x00, 0xF1, 0x00, far, 0x8C, 0x00, 0x01, 0xD0, 0x00, 0x77};
    std::vector<vm::Step> steps = vm::DecodeSteps(code);
    const vm::LogicRuns runs = vm::FindLogicRuns(steps);
    const bool decided = steps[0].exec == vm::Exec::kLogic && runs.runs[steps[0].operand].jump != vm::RunJump::kNone;
    EXPECT_EQ(decided, far < code.size());
    if (decided) {
      EXPECT_EQ(runs.runs[steps[0].operand].shape, vm::RunShape::kCondition);
    }
    for (int x0 = 0; x0 < 2; ++x0) {
      VirtualMachine machine;
      machine.LoadCode(code);
      machine.SetBit(BitArea::kInput, 0, x0 != 0);
      machine.Scan();
      const bool bad = x0 == 0 && far >= code.size();
      EXPECT_EQ(machine.ErrorFlags(), bad ? VirtualMachine::kBadCode : 0) << "x0 " << x0;
      EXPECT_EQ(machine.ExecutedInstructions(), x0 == 0 ? (bad ? 2u : 3u) : 5u) << "x0 " << x0;
      EXPECT_EQ(machine.Bit(BitArea::kOutput, 0), x0 != 0);
    }
  }
}

// Nop padding is one step, and still counts a nop at a time.
TEST(LogicRunTest, NopPaddingIsOneStep) {
  const Code code = Join({PushNumber(3), {0xD3, 0x00}, Repeat({0x00}, 200), kRet});
  std::vector<vm::Step> steps = vm::DecodeSteps(code);
  const vm::LogicRuns runs = vm::FindLogicRuns(steps);
  ASSERT_EQ(steps[5].exec, vm::Exec::kLogic);
  EXPECT_EQ(runs.runs[steps[5].operand].end, 205u);
  VirtualMachine machine;
  machine.LoadCode(code);
  machine.Scan();
  EXPECT_EQ(machine.ErrorFlags(), 0);
  EXPECT_EQ(machine.ExecutedInstructions(), 203u);
  EXPECT_EQ(machine.WordRegister(0), 3u);
}

TEST(LogicRunPatternTableTest, EveryRowHasACaseThatChecksWhatItComputes) {
  std::set<const vm::LogicPattern*> met;
  for (const PatternCase& c : kPatternCases) {
    if (c.effect != nullptr && RowOf(c) != nullptr) met.insert(RowOf(c));
  }
  for (const vm::LogicPattern& row : vm::kLogicPatterns) {
    EXPECT_TRUE(met.count(&row)) << "row " << (&row - vm::kLogicPatterns.data()) << " has no case";
  }
}

}  // namespace
}  // namespace quillon
