// The programs' binding of the controller access library.
#include <gtest/gtest.h>

#include <cwchar>

#include "EmulatorFixture.h"

namespace quillon {
namespace {

// The wrapper is driven through a whole cycle on the emulator (port 0, rate 0): program the
// self-holding circuit, reset, write the inputs with x0 set, scan, read the outputs, and y0 comes
// back as 1. After Release the record is no longer connected, so Close returns 0 and leaves the
// no-connection text.
TEST_F(EmulatorTest, TheBindingReachesTheLibrary) {
  ControllerLibrary library;
  ASSERT_EQ(library.Connect(record_, 1, 0, 0), 1);
  Images images(4, 0);
  images.Attach(record_);
  std::vector<std::uint8_t> image = kSelfHolding;
  // The image is padded with zeros to the record's code size (64 from Preset), since programming
  // takes code_size bytes from record_.code.
  image.resize(record_.code_size);
  record_.code = image.data();
  ASSERT_EQ(library.Program(record_), 1);
  ASSERT_EQ(library.Reset(record_), 1);
  images.inputs[0] = 1;
  ASSERT_EQ(library.Exchange(record_, kAreaAll, kDirectionWrite), 1);
  ASSERT_EQ(library.Scan(record_), 1);
  ASSERT_EQ(library.Exchange(record_, kAreaOutputs, kDirectionRead), 1);
  EXPECT_EQ(images.outputs[0], 1);
  EXPECT_EQ(library.Release(record_), 1);
  EXPECT_EQ(library.Close(record_), 0);
  EXPECT_EQ(library.LastErrorText(record_, 100), L"Нет подключения к контроллеру.");
}

// The capacity counts the terminating zero: 10 leaves 9 characters ("Нет подкл"), 1 leaves only
// the terminator, and 0 gives an empty text.
TEST_F(EmulatorTest, LastErrorTextIsCutToItsCapacity) {
  ControllerLibrary library;
  ASSERT_EQ(library.Scan(record_), 0);
  EXPECT_EQ(library.LastErrorText(record_, 64), L"Нет подключения к контроллеру.");
  EXPECT_EQ(library.LastErrorText(record_, 10), L"Нет подкл");
  EXPECT_EQ(library.LastErrorText(record_, 1), L"");
  EXPECT_EQ(library.LastErrorText(record_, 0), L"");
}

// A stand-in for the library that leaves the buffer as it finds it, and records what it got.
class SilentLibrary : public ControllerLibrary {
 public:
  // Every wchar_t of the buffer, up to the capacity, is checked to be zero as it was handed over;
  // one nonzero one clears zeroed_ for good.
  std::int32_t ErrorText(ControllerRecord&, wchar_t* buffer, std::int32_t capacity) override {
    capacity_ = capacity;
    for (std::int32_t i = 0; i < capacity; ++i) zeroed_ = zeroed_ && buffer[i] == L'\0';
    return 1;
  }
  std::int32_t capacity_ = 0;
  bool zeroed_ = true;
};

// The library writes nothing, so the empty result and the recorded zeros show that LastErrorText
// clears a buffer of exactly the asked capacity itself.
TEST(ControllerLibraryTest, LastErrorTextHandsOverAZeroedBufferOfTheCapacity) {
  SilentLibrary library;
  ControllerRecord record;
  EXPECT_EQ(library.LastErrorText(record, 100), L"");
  EXPECT_EQ(library.capacity_, 100);
  EXPECT_TRUE(library.zeroed_);
}

}  // namespace
}  // namespace quillon
