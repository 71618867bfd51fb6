// The library's serial link against a virtual controller inside the test: whole sessions,
// retries past lost and damaged answers, and the texts of every way a connection fails.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AnswerFaults.h"
#include "ControllerImage.h"
#include "LoopbackPort.h"
#include "OpenFailure.h"
#include "Protocol.h"
#include "SerialLink.h"
#include "VirtualController.h"
#include "WideText.h"

namespace quillon {
namespace {

namespace p = protocol;
using Bytes = std::vector<std::uint8_t>;

// push 1, pop tx0, push 1000, tmr 0 (timer 0 counts the cycles); push x0, pop y1; ret.
const Bytes kCounter{0x8C, 0x00, 0x01, 0xD8, 0x00, 0x8C, 0x03, 0xE8, 0xD9, 0x00, 0x80, 0x00, 0xD0, 0x01, 0x77};

// A record with its images, as a caller of the library keeps them.
struct Images : ControllerImage {
  plc_record record{};

  Images() : ControllerImage(256) {}
  void Attach() { ControllerImage::Attach(record); }
};

class SerialLinkTest : public ::testing::Test {
 protected:
  // A virtual controller of 600 bytes of code (three chunks) and 4 timers, running the counter;
  // its answers go through `faults`, and `tamper` may change each request before it arrives.
  void Make(FaultSettings faults = {}, std::uint32_t rate = 250000) {
    ControllerSettings settings;
    settings.date = {5, 12, 24};
    settings.inputs = 16;
    settings.outputs = 8;
    settings.timers = 4;
    settings.codeSize = 600;
    settings.chunk = 256;
    controller_ = std::make_unique<VirtualController>(settings, kCounter, [this](std::span<const std::uint8_t> image) {
      kept_.assign(image.begin(), image.end());
      return true;
    });
    faults_ = std::make_unique<AnswerFaults>(faults);
    auto port = std::make_unique<test::LoopbackPort>([this](const p::Frame& request) {
      p::Frame arrived = request;
      if (tamper_) tamper_(arrived);
      return faults_->Apply(controller_->Handle(arrived));
    });
    port_ = port.get();
    link_ = std::make_unique<SerialLink>(3, rate, "/dev/virtual-com3", std::move(port));
  }

  std::wstring Error() const { return link_->ErrorText(); }

  bool Program(Bytes image) {
    image.resize(images_.record.code_size, 0);
    images_.record.code = image.data();
    return link_->Program(images_.record);
  }

  bool Cycle() {
    return link_->Exchange(images_.record, PLC_AREA_ALL, true) && link_->Scan(images_.record) &&
           link_->Exchange(images_.record, PLC_AREA_ALL, false);
  }

  std::unique_ptr<VirtualController> controller_;
  std::unique_ptr<AnswerFaults> faults_;
  std::function<void(p::Frame&)> tamper_;
  test::LoopbackPort* port_ = nullptr;
  std::unique_ptr<SerialLink> link_;
  Images images_;
  Bytes kept_;
};

TEST_F(SerialLinkTest, AWholeSessionReachesTheController) {
  Make();
  ASSERT_TRUE(link_->Connect(images_.record)) << ToUtf8(Error());
  EXPECT_EQ(port_->OpenedDevice(), "/dev/virtual-com3");
  EXPECT_EQ(port_->OpenedRate(), 250000u);
  EXPECT_EQ(images_.record.date[0], 5);
  EXPECT_EQ(images_.record.date[1], 12);
  EXPECT_EQ(images_.record.date[2], 24);
  EXPECT_EQ(images_.record.inputs, 16);
  EXPECT_EQ(images_.record.outputs, 8);
  EXPECT_EQ(images_.record.timers, 4);
  EXPECT_EQ(images_.record.code_size, 600);
  EXPECT_FALSE(controller_->Running());

  ASSERT_TRUE(Program(kCounter)) << ToUtf8(Error());
  Bytes expected = kCounter;
  expected.resize(600, 0);
  EXPECT_EQ(kept_, expected);

  images_.Attach();
  ASSERT_TRUE(link_->Reset(images_.record));
  images_.inputs[0] = 1;
  images_.timers[4] = 0xBEEF;  // one word past the controller's timers
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(Cycle()) << ToUtf8(Error());
  EXPECT_EQ(images_.timers[0], 3);
  EXPECT_EQ(images_.timers[4], 0xBEEF);
  EXPECT_EQ(images_.outputs[0], 0x0002);

  // Only the areas of the mask travel, and only those whose image is in the record.
  images_.outputs[0] = 0;
  images_.record.output_image = nullptr;
  ASSERT_TRUE(link_->Exchange(images_.record, PLC_AREA_ALL, false));
  images_.record.output_image = images_.outputs.data();
  EXPECT_EQ(images_.outputs[0], 0);
  ASSERT_TRUE(link_->Exchange(images_.record, PLC_AREA_OUTPUTS, false));
  EXPECT_EQ(images_.outputs[0], 0x0002);

  ASSERT_TRUE(link_->Close(images_.record));
  EXPECT_TRUE(controller_->Running());
  EXPECT_FALSE(port_->IsOpen());
}

TEST_F(SerialLinkTest, ReleaseLeavesTheControllerStoppedAndFreesThePort) {
  Make();
  ASSERT_TRUE(link_->Connect(images_.record));
  link_->Release(images_.record);
  EXPECT_FALSE(controller_->Running());
  EXPECT_FALSE(controller_->InSession());
  EXPECT_FALSE(port_->IsOpen());
}

TEST_F(SerialLinkTest, TheVmErrorFlagsComeWithEveryAnswer) {
  Make();
  ASSERT_TRUE(link_->Connect(images_.record));
  ASSERT_TRUE(Program(Bytes{0x09, 0x77}));  // del on an empty stack
  ASSERT_TRUE(link_->Scan(images_.record));
  EXPECT_EQ(link_->ErrorFlags(), PLC_FAULT_STACK_UNDERFLOW);
  ASSERT_TRUE(link_->Reset(images_.record));
  EXPECT_EQ(link_->ErrorFlags(), 0);
}

struct Recovery {
  const char* name;
  FaultSettings faults;
};

TEST_F(SerialLinkTest, LostAndDamagedAnswersAreRecoveredAndNothingRunsTwice) {
  const Recovery cases[] = {
      {"every second answer lost", {2, 0, 0}},
      {"every second answer damaged", {0, 2, 0}},
      {"noise before every answer", {0, 0, 1}},
      {"lost, damaged and noisy", {3, 5, 2}},
  };
  for (const Recovery& c : cases) {
    SCOPED_TRACE(c.name);
    Make(c.faults);
    images_ = Images();
    ASSERT_TRUE(link_->Connect(images_.record)) << ToUtf8(Error());
    ASSERT_TRUE(Program(kCounter)) << ToUtf8(Error());
    images_.Attach();
    ASSERT_TRUE(link_->Reset(images_.record)) << ToUtf8(Error());
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(Cycle()) << ToUtf8(Error());
    // Each scan ran once although some of their answers had to be asked for again.
    EXPECT_EQ(images_.timers[0], 5);
    ASSERT_TRUE(link_->Close(images_.record)) << ToUtf8(Error());
    EXPECT_TRUE(controller_->Running());
  }
}

TEST_F(SerialLinkTest, ThreeTriesThenAClearText) {
  struct Case {
    const char* name;
    FaultSettings faults;
    const wchar_t* text;
  };
  const Case cases[] = {
      {"no answer", {1, 0, 0}, L"Контроллер на COM3 не отвечает."},
      {"only damaged answers", {0, 1, 0}, L"Ответы контроллера на COM3 искажены: проверьте скорость."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Make(c.faults);
    EXPECT_FALSE(link_->Connect(images_.record));
    EXPECT_EQ(Error(), c.text);
    EXPECT_EQ(port_->Requests(), 3u);
    EXPECT_FALSE(port_->IsOpen());
  }
}

TEST_F(SerialLinkTest, ADeviceGoneInTheMiddleEndsTheConnection) {
  Make();
  ASSERT_TRUE(link_->Connect(images_.record));
  images_.Attach();
  port_->goneAfter = port_->Requests() + 2;  // the second request from now gets no answer: the device is gone
  ASSERT_TRUE(link_->Scan(images_.record));
  EXPECT_FALSE(link_->Exchange(images_.record, PLC_AREA_ALL, false));
  const std::wstring gone = L"Связь с контроллером на COM3 прервана: устройство отключено.";
  EXPECT_EQ(Error(), gone);
  EXPECT_EQ(port_->Requests(), port_->goneAfter);  // tried once: a gone device is not asked again
  EXPECT_FALSE(port_->IsOpen());
  EXPECT_FALSE(link_->Scan(images_.record));
  EXPECT_EQ(Error(), gone);
  link_->Release(images_.record);
}

TEST_F(SerialLinkTest, EveryWayThePortFailsToOpenHasItsText) {
  struct Case {
    SerialPort::OpenResult result;
    const wchar_t* text;  // %ls: the system's text for the error number 24, which the port reports
  };
  const Case cases[] = {
      {SerialPort::OpenResult::kMissing, L"Порт COM3 (/dev/virtual-com3) не найден: %ls."},
      {SerialPort::OpenResult::kNoPermission, L"Нет прав на доступ к порту COM3 (/dev/virtual-com3): %ls."},
      {SerialPort::OpenResult::kBusy,
       L"Порт COM3 (/dev/virtual-com3) занят: его может держать отладчик или другая программа."},
      {SerialPort::OpenResult::kNotSerial, L"COM3 (/dev/virtual-com3) не является последовательным портом: %ls."},
      {SerialPort::OpenResult::kRateUnsupported, L"Порт COM3 (/dev/virtual-com3) не поддерживает скорость 250000 бод."},
      {SerialPort::OpenResult::kFailed, L"Не удается открыть порт COM3 (/dev/virtual-com3): %ls (ошибка 24)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.text));
    Make();
    port_->openResult = c.result;
    port_->systemError = 24;
    EXPECT_FALSE(link_->Connect(images_.record));
    EXPECT_EQ(Error(), Format(c.text, SystemErrorText(24).c_str()));
    EXPECT_EQ(port_->Requests(), 0u);
  }
}

// A COM port's texts end by saying where its device is chosen, which is where a port that leads
// to the wrong device is mended; a device given by its path is named by that alone.
TEST(SerialLinkNamesTest, ThePortIsNamedWithItsDeviceAndWhereThatIsChosen) {
  const std::wstring origin = L"COM3 задан переменной окружения QUILLON_COM3.";
  const struct Case {
    SerialPort::OpenResult result;
    const wchar_t* com;     // %ls: the system's text for the error number 24
    const wchar_t* device;  // the same port given by its path
    bool origin;            // whether the COM port's text ends with the origin
  } cases[] = {
      {SerialPort::OpenResult::kMissing, L"Порт COM3 (/dev/ttyUSB0) не найден: %ls.",
       L"Порт /dev/ttyUSB0 не найден: %ls.", true},
      // A port held by another program leads to the right device.
      {SerialPort::OpenResult::kBusy, L"Порт COM3 (/dev/ttyUSB0) занят: его может держать отладчик или другая программа.",
       L"Порт /dev/ttyUSB0 занят: его может держать отладчик или другая программа.", false},
      {SerialPort::OpenResult::kNotSerial, L"COM3 (/dev/ttyUSB0) не является последовательным портом: %ls.",
       L"/dev/ttyUSB0 не является последовательным портом: %ls.", true},
      {SerialPort::OpenResult::kRateUnsupported, L"Порт COM3 (/dev/ttyUSB0) не поддерживает скорость 250000 бод.",
       L"Порт /dev/ttyUSB0 не поддерживает скорость 250000 бод.", true},
      {SerialPort::OpenResult::kFailed, L"Не удается открыть порт COM3 (/dev/ttyUSB0): %ls (ошибка 24).",
       L"Не удается открыть порт /dev/ttyUSB0: %ls (ошибка 24).", true},
  };
  const auto text = [](const SerialPort::OpenResult result, std::wstring name, std::wstring origin) {
    auto port = std::make_unique<test::LoopbackPort>([](const p::Frame&) { return Bytes(); });
    port->openResult = result;
    port->systemError = 24;
    SerialLink link(std::move(name), std::move(origin), 250000, "/dev/ttyUSB0", std::move(port));
    plc_record record{};
    EXPECT_FALSE(link.Connect(record));
    return link.ErrorText();
  };
  const std::wstring reason = SystemErrorText(24);
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.com));
    EXPECT_EQ(text(c.result, L"COM3", origin), Format(c.com, reason.c_str()) + (c.origin ? L" " + origin : L""));
    EXPECT_EQ(text(c.result, L"/dev/ttyUSB0", L""), Format(c.device, reason.c_str()));
  }
  // Once open, the device's name stands where a COM port's would.
  EXPECT_EQ(text(SerialPort::OpenResult::kOpened, L"/dev/ttyUSB0", L""), L"Контроллер на /dev/ttyUSB0 не отвечает.");
}

TEST_F(SerialLinkTest, AnUnknownDeviceOrProtocolVersionIsNamed) {
  struct Case {
    const char* name;
    std::function<void(p::Frame&)> answer;  // changes the controller's answer to connect
    const wchar_t* text;
  };
  const Case cases[] = {
      {"another identity", [](p::Frame& f) { f.payload[3] = 'X'; }, L"Устройство на COM3 не опознано как контроллер."},
      {"a short answer", [](p::Frame& f) { f.payload.resize(5); }, L"Устройство на COM3 не опознано как контроллер."},
      {"another command", [](p::Frame& f) { f.command = 0x99; }, L"Устройство на COM3 не опознано как контроллер."},
      {"a newer version",
       [](p::Frame& f) {
         f.payload[0] = p::kVersionRefused;
         f.payload[7] = 2;
       },
       L"Неизвестная версия протокола контроллера на COM3: 2 (нужна 1)."},
      {"a newer version with a longer answer",
       [](p::Frame& f) {
         f.payload[7] = 2;
         f.payload.resize(30, 0);
       },
       L"Неизвестная версия протокола контроллера на COM3: 2 (нужна 1)."},
      {"the right version with a longer answer", [](p::Frame& f) { f.payload.resize(30, 0); },
       L"Устройство на COM3 не опознано как контроллер."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ControllerSettings settings;
    VirtualController controller(settings, {}, nullptr);
    auto port = std::make_unique<test::LoopbackPort>([&](const p::Frame& request) {
      p::FrameReader reader;
      reader.Feed(controller.Handle(request));
      p::Frame answer;
      EXPECT_TRUE(reader.Next(answer));
      c.answer(answer);
      return p::EncodeFrame(answer);
    });
    test::LoopbackPort* raw = port.get();
    SerialLink link(3, 250000, "/dev/virtual-com3", std::move(port));
    plc_record record{};
    EXPECT_FALSE(link.Connect(record));
    EXPECT_EQ(link.ErrorText(), c.text);
    EXPECT_EQ(raw->Requests(), 1u);  // a clear answer is not asked for again
    EXPECT_FALSE(raw->IsOpen());
  }
}

TEST_F(SerialLinkTest, ABrokenTransferFailsWithItsTextAndKeepsTheOldProgram) {
  struct Case {
    const char* name;
    std::function<void(p::Frame&)> tamper;
    const wchar_t* text;
  };
  const Case cases[] = {
      // A byte of the image changed where the frame's own check cannot see it.
      {"changed on the way",
       [](p::Frame& f) {
         if (f.command == p::kProgramData && p::GetU16(f.payload, 0) == 256) f.payload[10] ^= 0x40;
       },
       L"Программа повреждена при передаче, осталась прежняя."},
      {"a chunk lost on the way",
       [](p::Frame& f) {
         if (f.command == p::kProgramData && p::GetU16(f.payload, 0) == 256) f.payload.resize(2 + 100);
       },
       L"Контроллер сбился при приеме программы, осталась прежняя."},
  };
  // A program that fills the memory, so that all three chunks travel.
  Bytes other(600, 0);
  other[0] = 0x77;
  other[599] = 0x77;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Make();
    images_ = Images();
    ASSERT_TRUE(link_->Connect(images_.record));
    tamper_ = c.tamper;
    EXPECT_FALSE(Program(other));
    EXPECT_EQ(Error(), c.text);
    tamper_ = nullptr;
    EXPECT_TRUE(kept_.empty());
    EXPECT_EQ(Bytes(controller_->Program().begin(), controller_->Program().end()), kCounter);
    EXPECT_FALSE(controller_->Running());
  }
}

TEST_F(SerialLinkTest, AProgramLargerThanTheCodeMemoryIsRefusedBeforeAnythingIsSent) {
  Make();
  ASSERT_TRUE(link_->Connect(images_.record));
  const std::size_t before = port_->Requests();
  Bytes image(601, 0);
  images_.record.code = image.data();
  images_.record.code_size = 601;
  EXPECT_FALSE(link_->Program(images_.record));
  EXPECT_EQ(Error(), L"Образ программы (601 байт) больше памяти программ контроллера (600 байт).");
  images_.record.code = nullptr;
  EXPECT_FALSE(link_->Program(images_.record));
  EXPECT_EQ(Error(), L"Не задан адрес образа программы.");
  EXPECT_EQ(port_->Requests(), before);
}

}  // namespace
}  // namespace quillon
