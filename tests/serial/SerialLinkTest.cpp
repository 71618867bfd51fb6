// The library's serial link against a virtual controller inside the test: whole sessions,
// retries past lost and damaged answers, and the texts of every way a connection fails.
#include <gtest/gtest.h>

#include <algorithm>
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
    SwitchOn(kCounter);
    commands_.clear();
    ignore_ = nullptr;
    tamperAnswer_ = nullptr;
    loseAnswers_ = 0;
    faults_ = std::make_unique<AnswerFaults>(faults);
    auto port = std::make_unique<test::LoopbackPort>([this](const p::Frame& request) {
      p::Frame arrived = request;
      if (tamper_) tamper_(arrived);
      commands_.push_back(arrived.command);
      if (ignore_ && ignore_(arrived)) return Bytes();
      Bytes answer = controller_->Handle(arrived);
      if (loseAnswers_ > 0) {
        --loseAnswers_;
        return Bytes();
      }
      if (tamperAnswer_) tamperAnswer_(answer);
      return faults_->Apply(std::move(answer));
    });
    port_ = port.get();
    link_ = std::make_unique<SerialLink>(3, rate, "/dev/virtual-com3", std::move(port));
  }

  // A controller switched on with `program`: 600 bytes of code (three chunks) and 4 timers.
  void SwitchOn(Bytes program) {
    ControllerSettings settings;
    settings.date = {5, 12, 24};
    settings.inputs = 16;
    settings.outputs = 8;
    settings.timers = 4;
    settings.codeSize = 600;
    settings.chunk = 256;
    settings.changes = controllerChanges_;
    controller_ = std::make_unique<VirtualController>(settings, std::move(program), [this](std::span<const std::uint8_t> image) {
      kept_.assign(image.begin(), image.end());
      return true;
    });
  }

  // The controller's four areas as they are, read past the line.
  std::vector<std::uint16_t> Held() const {
    const Bytes wire = controller_->Handle(p::Frame{p::kReadAreas, 0xA0, {p::kAreasKnown}});
    p::FrameReader reader;
    reader.Feed(wire);
    p::Frame answer;
    EXPECT_TRUE(reader.Next(answer));
    std::vector<std::uint16_t> words;
    for (std::size_t at = p::kAnswerHead + 1; at + 1 < answer.payload.size(); at += 2) {
      words.push_back(p::GetU16(answer.payload, at));
    }
    return words;
  }

  // The caller's images of the controller's areas, as Held() lays them out.
  std::vector<std::uint16_t> Shown() const {
    std::vector<std::uint16_t> words(images_.inputs.begin(), images_.inputs.end());
    words.insert(words.end(), images_.outputs.begin(), images_.outputs.end());
    words.insert(words.end(), images_.markers.begin(), images_.markers.end());
    words.insert(words.end(), images_.timers.begin(), images_.timers.begin() + 4);
    return words;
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
  // A request that the controller ignores; an answer changed past the frame's check.
  std::function<bool(const p::Frame&)> ignore_;
  std::function<void(Bytes&)> tamperAnswer_;
  // Answers lost after the controller has acted on their requests.
  int loseAnswers_ = 0;
  bool controllerChanges_ = true;
  std::vector<std::uint8_t> commands_;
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

// The line's faults that every exchange must come through.
const Recovery kRecoveries[] = {
    {"every second answer lost", {2, 0, 0}},
    {"every second answer damaged", {0, 2, 0}},
    {"noise before every answer", {0, 0, 1}},
    {"lost, damaged and noisy", {3, 5, 2}},
};

TEST_F(SerialLinkTest, LostAndDamagedAnswersAreRecoveredAndNothingRunsTwice) {
  for (const Recovery& c : kRecoveries) {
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

// Whether a command is of the compact form.
bool Compact(std::uint8_t command) {
  return command == p::kForms || command == p::kWriteChanges || command == p::kReadChanges;
}

TEST_F(SerialLinkTest, TheCompactFormIsAgreedOnAndUsedForTheExchange) {
  Make();
  ASSERT_TRUE(link_->Connect(images_.record)) << ToUtf8(Error());
  EXPECT_TRUE(link_->SpeaksChanges());
  EXPECT_EQ(commands_, (std::vector<std::uint8_t>{p::kConnect, p::kForms}));
  images_.Attach();
  ASSERT_TRUE(link_->Reset(images_.record));
  commands_.clear();
  images_.inputs[0] = 1;
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(Cycle()) << ToUtf8(Error());
  EXPECT_EQ(images_.timers[0], 3);
  EXPECT_EQ(images_.outputs[0], 0x0002);
  EXPECT_EQ(Shown(), Held());
  for (std::uint8_t command : commands_) EXPECT_TRUE(command == p::kScan || Compact(command)) << int(command);
}

TEST_F(SerialLinkTest, AControllerOfTheFirstFormIsSpokenToInTheFirstForm) {
  // It answers the forms as an unknown command, at once; one that ignores unknown commands
  // altogether costs one try.
  for (const bool answers : {true, false}) {
    SCOPED_TRACE(answers);
    controllerChanges_ = false;
    Make();
    images_ = Images();
    if (!answers) ignore_ = [](const p::Frame& request) { return request.command == p::kForms; };
    ASSERT_TRUE(link_->Connect(images_.record)) << ToUtf8(Error());
    EXPECT_FALSE(link_->SpeaksChanges());
    EXPECT_EQ(commands_, (std::vector<std::uint8_t>{p::kConnect, p::kForms}));
    ASSERT_TRUE(Program(kCounter)) << ToUtf8(Error());
    images_.Attach();
    ASSERT_TRUE(link_->Reset(images_.record));
    images_.inputs[0] = 1;
    commands_.clear();
    const std::size_t before = port_->BytesWritten() + port_->BytesRead();
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(Cycle()) << ToUtf8(Error());
    // Exactly the first form's frames: a write, a scan and a read of the whole areas.
    EXPECT_EQ(port_->BytesWritten() + port_->BytesRead() - before, 3 * (18 + 17 + 19 + 2 * p::AreaBytes(p::kAreasKnown, 4)));
    EXPECT_EQ(images_.timers[0], 3);
    EXPECT_EQ(images_.outputs[0], 0x0002);
    for (std::uint8_t command : commands_) EXPECT_FALSE(Compact(command)) << int(command);
    ASSERT_TRUE(link_->Close(images_.record)) << ToUtf8(Error());
  }
}

TEST_F(SerialLinkTest, AHostOfTheFirstFormGetsTheFirstForm) {
  // The compact form is used only when asked for: a host that does not ask sees the controller as
  // before, frame for frame.
  Make();
  link_->OfferChanges(false);
  ASSERT_TRUE(link_->Connect(images_.record));
  EXPECT_FALSE(link_->SpeaksChanges());
  images_.Attach();
  images_.inputs[0] = 1;
  const std::size_t before = port_->BytesWritten() + port_->BytesRead();
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(Cycle()) << ToUtf8(Error());
  EXPECT_EQ(port_->BytesWritten() + port_->BytesRead() - before, 3 * (18 + 17 + 19 + 2 * p::AreaBytes(p::kAreasKnown, 4)));
  EXPECT_EQ(Shown(), Held());
  for (std::uint8_t command : commands_) EXPECT_FALSE(Compact(command)) << int(command);
}

// Changes the caller's images a little, differently each time: a few bits of the inputs, a
// marker, a timer value.
void Touch(Images& images, unsigned round) {
  images.inputs[round % 16] ^= static_cast<std::uint16_t>(1u << (round % 16));
  images.markers[(round * 7) % 64] ^= 0x0100;
  if (round % 3 == 0) images.timers[round % 4] = static_cast<std::uint16_t>(round * 11);
}

TEST_F(SerialLinkTest, TheImagesStayTrueThroughLostAndDamagedFrames) {
  for (const Recovery& c : kRecoveries) {
    SCOPED_TRACE(c.name);
    Make(c.faults);
    images_ = Images();
    ASSERT_TRUE(link_->Connect(images_.record)) << ToUtf8(Error());
    images_.Attach();
    for (unsigned round = 0; round < 24; ++round) {
      SCOPED_TRACE(round);
      Touch(images_, round);
      ASSERT_TRUE(link_->Exchange(images_.record, PLC_AREA_ALL, true)) << ToUtf8(Error());
      EXPECT_EQ(Held(), Shown());
      ASSERT_TRUE(link_->Scan(images_.record)) << ToUtf8(Error());
      ASSERT_TRUE(link_->Exchange(images_.record, PLC_AREA_ALL, false)) << ToUtf8(Error());
      EXPECT_EQ(Shown(), Held());
    }
  }
}

TEST_F(SerialLinkTest, AfterAFailedExchangeTheAreasTravelWhole) {
  // Every answer to an exchange lost, three tries long: the controller took the write (or made the
  // read its reference), the link does not know. The next exchanges must not build on it.
  for (const bool write : {true, false}) {
    SCOPED_TRACE(write);
    Make();
    images_ = Images();
    ASSERT_TRUE(link_->Connect(images_.record));
    images_.Attach();
    ASSERT_TRUE(Cycle()) << ToUtf8(Error());
    Touch(images_, 1);
    if (!write) {
      ASSERT_TRUE(link_->Exchange(images_.record, PLC_AREA_ALL, true));
      ASSERT_TRUE(link_->Scan(images_.record));
    }
    loseAnswers_ = SerialLink::kTries;
    EXPECT_FALSE(link_->Exchange(images_.record, PLC_AREA_ALL, write));
    EXPECT_EQ(Error(), L"Контроллер на COM3 не отвечает.");
    for (unsigned round = 2; round < 6; ++round) {
      Touch(images_, round);
      ASSERT_TRUE(link_->Exchange(images_.record, PLC_AREA_ALL, true)) << ToUtf8(Error());
      EXPECT_EQ(Held(), Shown());
      ASSERT_TRUE(link_->Scan(images_.record));
      ASSERT_TRUE(link_->Exchange(images_.record, PLC_AREA_ALL, false)) << ToUtf8(Error());
      EXPECT_EQ(Shown(), Held());
    }
  }
}

TEST_F(SerialLinkTest, AnImageBuiltOnAnotherReferenceIsNeverTaken) {
  struct Case {
    const char* name;
    std::function<void()> upset;  // done once before the next cycle
    std::uint8_t again;                          // the command that goes twice
  };
  const Case cases[] = {
      // Another host connected in between: the controller holds nothing of this session any more.
      {"the controller's references gone",
       [this] {
         Bytes hello(std::begin(p::kMagic), std::end(p::kMagic));
         hello.push_back(p::kVersion);
         controller_->Handle(p::Frame{p::kConnect, 0x77, hello});
       },
       p::kWriteChanges},
      // A change whose damage the frame's check did not see.
      {"a written change damaged",
       [this] {
         tamper_ = [this](p::Frame& request) {
           // The inputs' block: one change, x17 (Touch), whose value loses a bit.
           if (request.command != p::kWriteChanges || request.payload[3] != 1) return;
           request.payload[5] ^= 0x10;
           tamper_ = nullptr;
         };
       },
       p::kWriteChanges},
      {"a read change damaged",
       [this] {
         tamperAnswer_ = [this](Bytes& answer) {
           p::FrameReader reader;
           reader.Feed(answer);
           p::Frame frame;
           if (!reader.Next(frame) || frame.command != (p::kReadChanges | p::kAnswerBit)) return;
           frame.payload.back() ^= 0x10;  // the last block is timer 0's count, a change
           answer = p::EncodeFrame(frame);
           tamperAnswer_ = nullptr;
         };
       },
       p::kReadChanges},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Make();
    images_ = Images();
    ASSERT_TRUE(link_->Connect(images_.record));
    images_.Attach();
    ASSERT_TRUE(Cycle());
    ASSERT_TRUE(Cycle());
    c.upset();
    commands_.clear();
    Touch(images_, 1);
    ASSERT_TRUE(link_->Exchange(images_.record, PLC_AREA_ALL, true)) << ToUtf8(Error());
    EXPECT_EQ(Held(), Shown());
    ASSERT_TRUE(link_->Scan(images_.record));
    ASSERT_TRUE(link_->Exchange(images_.record, PLC_AREA_ALL, false)) << ToUtf8(Error());
    EXPECT_EQ(Shown(), Held());
    EXPECT_EQ(std::count(commands_.begin(), commands_.end(), c.again), 2);
    // And the session goes on in changes.
    ASSERT_TRUE(Cycle());
    EXPECT_EQ(Shown(), Held());
  }
}

TEST_F(SerialLinkTest, AControllerSwitchedOnAgainIsConnectedAfresh) {
  Make();
  ASSERT_TRUE(link_->Connect(images_.record));
  images_.Attach();
  for (unsigned round = 0; round < 3; ++round) {
    Touch(images_, round);
    ASSERT_TRUE(Cycle());
  }
  SwitchOn(kCounter);
  EXPECT_FALSE(Cycle());
  EXPECT_EQ(Error(), L"Контроллер на COM3 был перезапущен: подключитесь заново.");
  ASSERT_TRUE(link_->Connect(images_.record));
  EXPECT_TRUE(link_->SpeaksChanges());
  for (unsigned round = 3; round < 6; ++round) {
    Touch(images_, round);
    ASSERT_TRUE(link_->Exchange(images_.record, PLC_AREA_ALL, true)) << ToUtf8(Error());
    EXPECT_EQ(Held(), Shown());
    ASSERT_TRUE(Cycle());
    EXPECT_EQ(Shown(), Held());
  }
}

}  // namespace
}  // namespace quillon
