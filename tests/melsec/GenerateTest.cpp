// The VMAsm text of each command kind, in the context of its neighbours, translated with the
// shipped device map (X, Y, M as themselves; S from m512; T from t0 and C from t128; N bare;
// K plain numbers).
#include <gtest/gtest.h>

#include <string>

#include "MelsecTestSupport.h"

namespace quillon {
namespace {

using test::TempFolder;

// One generation case holds the test name, a listing of commands, the expected source text after
// its header, and how many commands fail. Translate should report success only when that count is
// zero.
struct GenerateCase {
  const char* name;
  const wchar_t* listing;
  const wchar_t* body;  // the .vma after its header
  int errors;           // commands that fail to generate
};

std::ostream& operator<<(std::ostream& out, const GenerateCase& c) { return out << c.name; }

class GenerateTest : public testing::TestWithParam<GenerateCase> {};

TEST_P(GenerateTest, WritesTheTextOfEachCommand) {
  TempFolder folder;
  // Each case gets its own scratch folder and the shipped map, with the time stamp fixed so that
  // only the body varies.
  const test::Translation result = test::Translate(folder, GetParam().listing);
  ASSERT_TRUE(result.read);
  EXPECT_EQ(result.translated, GetParam().errors == 0);
  // Both sides pass through Show so that a mismatch prints as readable UTF-8.
  EXPECT_EQ(test::Show(result.body), test::Show(GetParam().body));
  // Only the error count is checked in the log, by finding its summary line, because the rest of
  // the log also carries a numbered line for each command.
  const std::wstring summary = L"___________________________\nОшибок - " + std::to_wstring(GetParam().errors);
  EXPECT_NE(result.log.find(summary), std::wstring::npos) << test::Show(result.log);
}

INSTANTIATE_TEST_SUITE_P(
    Contacts, GenerateTest,
    testing::Values(
        GenerateCase{"Ld", L"LD X5", L"\tpush\tx5\n", 0},
        GenerateCase{"Ldi", L"LDI X0", L"\tpush\tx0\n\tnot\n", 0},
        GenerateCase{"Ldp", L"LDP X1", L"\tpushr\tx1\n", 0},
        GenerateCase{"Ldf", L"LDF Y1", L"\tpushf\ty1\n", 0},
        GenerateCase{"And", L"LD X0 AND M7", L"\tpush\tx0\n\tpush\tm7\n\tand\n", 0},
        GenerateCase{"Ani", L"LD X0 ANI X5", L"\tpush\tx0\n\tpush\tx5\n\tnot\n\tand\n", 0},
        GenerateCase{"Andp", L"LD X0 ANDP S0", L"\tpush\tx0\n\tpushr\tm512\n\tand\n", 0},
        GenerateCase{"Andf", L"LD X0 ANDF X2", L"\tpush\tx0\n\tpushf\tx2\n\tand\n", 0},
        GenerateCase{"Or", L"LD X0 OR Y3", L"\tpush\tx0\n\tpush\ty3\n\tor\n", 0},
        GenerateCase{"Ori", L"LD X1 ORI X0", L"\tpush\tx1\n\tpush\tx0\n\tnot\n\tor\n", 0},
        GenerateCase{"Orp", L"LD X0 ORP X5", L"\tpush\tx0\n\tpushr\tx5\n\tor\n", 0},
        GenerateCase{"Orf", L"LD X0 ORF M1", L"\tpush\tx0\n\tpushf\tm1\n\tor\n", 0},
        GenerateCase{"TimerContact", L"LD T5", L"\tpush\tty5\n", 0},
        GenerateCase{"CounterContact", L"LDI C5", L"\tpush\tty133\n\tnot\n", 0},
        GenerateCase{"EdgeOfTimer", L"LDP T0 ORF C126", L"\tpushr\tty0\n\tpushf\tty254\n\tor\n", 0},
        GenerateCase{"AnyCase", L"ld x0 AnD m7 oUt Y0", L"\tpush\tx0\n\tpush\tm7\n\tand\n\tpop\ty0\n", 0},
        GenerateCase{"UnmappedContact", L"LD X256 AND Q1 OR X1", L"\tpush\tx1\n\tor\n", 2}),
    [](const auto& info) { return std::string(info.param.name); });

// MPS saves the top into a stack cell, m1022 for the first level and m1021 for the next, and MRD
// and MPP push that cell back. The dup before the saving pop is written only when the next command
// still uses the result, as AND, OUT or another MPS does. It is left out before LD, before MPP and
// at the end.
INSTANTIATE_TEST_SUITE_P(
    BlocksAndStack, GenerateTest,
    testing::Values(
        GenerateCase{"BlocksInversionEnd", L"ANB ORB INV END", L"\tand\n\tor\n\tnot\n\tret\n", 0},
        GenerateCase{"PushReadPop", L"MPS AND X0 MRD AND X1 MPP AND X2",
                     L"\tdup\n\tpop\tm1022\n\tpush\tx0\n\tand\n\tpush\tm1022\n\tpush\tx1\n\tand\n"
                     L"\tpush\tm1022\n\tpush\tx2\n\tand\n",
                     0},
        GenerateCase{"NestedLevels", L"MPS MPS MPP MPP",
                     L"\tdup\n\tpop\tm1022\n\tpop\tm1021\n\tpush\tm1021\n\tpush\tm1022\n", 0},
        GenerateCase{"LastCommandWritesNoDup", L"LD X0 MPS", L"\tpush\tx0\n\tpop\tm1022\n", 0},
        GenerateCase{"DupBeforeOut", L"MPS OUT Y0 MPP OUT Y1",
                     L"\tdup\n\tpop\tm1022\n\tpop\ty0\n\tpush\tm1022\n\tpop\ty1\n", 0},
        GenerateCase{"NoDupBeforeLd", L"MPS LD X0", L"\tpop\tm1022\n\tpush\tx0\n", 0}),
    [](const auto& info) { return std::string(info.param.name); });

// MC writes jz to the label _N plus the level, and MCR writes that label with nop. A level used
// again gets _1, _2 and so on, counted for each level on its own, and an inner block of one level
// is closed first. The level is read as a number, so N7, n07 and N0x7 are one level. A failed MC
// uses up no label number, so the next MC N0 still gets _N0.
INSTANTIATE_TEST_SUITE_P(
    MasterControl, GenerateTest,
    testing::Values(
        GenerateCase{"Block", L"LD X0 MC N0 LD X1 OUT Y1 MCR N0",
                     L"\tpush\tx0\n\tjz\t_N0\n\tpush\tx1\n\tpop\ty1\n_N0:\tnop\n", 0},
        GenerateCase{"DupWhenTheResultIsUsedOn", L"MC N2 AND X1", L"\tdup\n\tjz\t_N2\n\tpush\tx1\n\tand\n", 0},
        GenerateCase{"ReusedLevelGetsNumberedLabels", L"MC N0 MCR N0 MC N0 MCR N0 MC N0 MCR N0",
                     L"\tjz\t_N0\n_N0:\tnop\n\tjz\t_N0_1\n_N0_1:\tnop\n\tjz\t_N0_2\n_N0_2:\tnop\n", 0},
        GenerateCase{"LevelsAreCountedApart", L"MC N0 MC N1 MCR N1 MCR N0 MC N1 MCR N1",
                     L"\tdup\n\tjz\t_N0\n\tjz\t_N1\n_N1:\tnop\n_N0:\tnop\n\tjz\t_N1_1\n_N1_1:\tnop\n", 0},
        GenerateCase{"NestedBlocksOfOneLevel", L"MC N1 MC N1 MCR N1 MCR N1",
                     L"\tdup\n\tjz\t_N1\n\tjz\t_N1_1\n_N1_1:\tnop\n_N1:\tnop\n", 0},
        GenerateCase{"ClosingWithoutOpening", L"MCR N3 MCR N3", L"_N3:\tnop\n_N3_1:\tnop\n", 0},
        GenerateCase{"SameLevelWrittenDifferently", L"MC N7 MCR n07 MC n7 MCR N0x7",
                     L"\tjz\t_N7\n_N7:\tnop\n\tjz\t_N7_1\n_N7_1:\tnop\n", 0},
        GenerateCase{"UnmappedLevel", L"MC N1024 AND X0 MCR Q1", L"\tpush\tx0\n\tand\n", 2},
        GenerateCase{"FailedBlockTakesNoLabel", L"MC Q0 MC N0 MCR N0", L"\tjz\t_N0\n_N0:\tnop\n", 1}),
    [](const auto& info) { return std::string(info.param.name); });

// OUT pops into the mapped cell. A timer or counter pops into its t cell with x inserted, then
// pushes its preset and writes tmr or cnt with the cell's number, so C4 gives t132, tx132 and cnt
// 132. Each pulse takes the next cell down from m1000: it pops the result there, pushes that
// cell's rising or falling edge and pops it into the device. A failed PLF still takes m1000, so
// the next PLS uses m999.
INSTANTIATE_TEST_SUITE_P(
    Outputs, GenerateTest,
    testing::Values(
        GenerateCase{"OutThenOut", L"OUT Y0 OUT Y1", L"\tdup\n\tpop\ty0\n\tpop\ty1\n", 0},
        GenerateCase{"OutThenLd", L"OUT Y0 LD X1", L"\tpop\ty0\n\tpush\tx1\n", 0},
        GenerateCase{"OutOfMarkerAndStep", L"OUT M511 OUT S255", L"\tdup\n\tpop\tm511\n\tpop\tm767\n", 0},
        GenerateCase{"Timer", L"OUT T5 K10 OUT Y2",
                     L"\tdup\n\tpop\ttx5\n\tpush\t10\n\ttmr\t5\n\tpop\ty2\n", 0},
        GenerateCase{"Counter", L"OUT C4 K3", L"\tpop\ttx132\n\tpush\t3\n\tcnt\t132\n", 0},
        GenerateCase{"PresetOnTheNextLine", L"OUT T3\n\tK65535\n", L"\tpop\ttx3\n\tpush\t65535\n\ttmr\t3\n", 0},
        GenerateCase{"PresetThatDoesNotMap", L"OUT T3 D5 OUT Y0", L"\tpop\ty0\n", 1},
        GenerateCase{"TimerOutOfRange", L"OUT T128 K1", L"", 1},
        GenerateCase{"Set", L"SET M5 AND X1", L"\tdup\n\tset\tm5\n\tpush\tx1\n\tand\n", 0},
        GenerateCase{"SetOfTimerOrCounter", L"SET T5 SET C5 SET t1 SET Y1", L"\tset\ty1\n", 3},
        GenerateCase{"Reset", L"RST T5 RST C5 RST S1", L"\tdup\n\trst\tt5\n\tdup\n\trst\tt133\n\trst\tm513\n", 0},
        GenerateCase{"Pulses", L"PLS M1 PLS M2 PLF M3",
                     L"\tdup\n\tpop\tm1000\n\tpushr\tm1000\n\tpop\tm1\n"
                     L"\tdup\n\tpop\tm999\n\tpushr\tm999\n\tpop\tm2\n"
                     L"\tpop\tm998\n\tpushf\tm998\n\tpop\tm3\n",
                     0},
        GenerateCase{"PulseThenLd", L"PLS M10 LD X0", L"\tpop\tm1000\n\tpushr\tm1000\n\tpop\tm10\n\tpush\tx0\n", 0},
        GenerateCase{"FailedPulseUsesItsCell", L"PLF Y300 PLS Y3",
                     L"\tpop\tm999\n\tpushr\tm999\n\tpop\ty3\n", 1}),
    [](const auto& info) { return std::string(info.param.name); });

// A command that needs an operand but stands last fails with one error and writes nothing; END
// alone needs no operand.
INSTANTIATE_TEST_SUITE_P(
    EndOfListing, GenerateTest,
    testing::Values(
        GenerateCase{"ContactWithoutOperand", L"LD X0 AND", L"\tpush\tx0\n", 1},
        GenerateCase{"OutWithoutDevice", L"LD X0 OUT", L"\tpush\tx0\n", 1},
        GenerateCase{"TimerWithoutPreset", L"LD X0 OUT T5", L"\tpush\tx0\n", 1},
        GenerateCase{"CounterWithoutPreset", L"LD X0 OUT C5", L"\tpush\tx0\n", 1},
        GenerateCase{"MasterControlWithoutLevel", L"MCR", L"", 1},
        GenerateCase{"PulseWithoutDevice", L"PLS", L"", 1},
        GenerateCase{"OperandlessLast", L"LD X0 END", L"\tpush\tx0\n\tret\n", 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quillon
