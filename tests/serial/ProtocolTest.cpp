// Frames of the serial protocol: check sums, the layout on the wire, and finding frames again in
// a stream with noise and damage.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "AnswerFaults.h"
#include "ControllerImage.h"
#include "LoopbackPort.h"
#include "Protocol.h"
#include "SerialLink.h"
#include "VirtualController.h"

namespace quillon::protocol {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

TEST(SerialProtocol, CheckSumsGiveTheirCatalogueCheckValues) {
  EXPECT_EQ(Crc16(Text("123456789")), 0x29B1);
  EXPECT_EQ(Crc32(Text("123456789")), 0xCBF43926u);
  EXPECT_EQ(Crc16({}), 0xFFFF);
  EXPECT_EQ(Crc32({}), 0u);
}

TEST(SerialProtocol, AFrameIsLaidOutAsDocumented) {
  // A read of the inputs, sequence number 0x42: payload the mask 0x01.
  const Bytes frame = EncodeFrame(kReadAreas, 0x42, Bytes{0x01});
  const Bytes covered{0x01, 0x00, 0x0A, 0x42, 0x01};
  const std::uint16_t crc = Crc16(covered);
  EXPECT_EQ(frame, (Bytes{0xA5, 0x01, 0x00, 0x0A, 0x42, 0x01, static_cast<std::uint8_t>(crc & 0xFF),
                          static_cast<std::uint8_t>(crc >> 8)}));
  // A payload of 300 bytes: the length is little-endian.
  const Bytes longer = EncodeFrame(kWriteAreas, 7, Bytes(300, 0xEE));
  ASSERT_EQ(longer.size(), 300 + kFrameOverhead);
  EXPECT_EQ(longer[1], 0x2C);
  EXPECT_EQ(longer[2], 0x01);
  EXPECT_THROW(EncodeFrame(kWriteAreas, 0, Bytes(kMaxPayload + 1, 0)), std::length_error);
  EXPECT_NO_THROW(EncodeFrame(kWriteAreas, 0, Bytes(kMaxPayload, 0)));
}

TEST(SerialProtocol, TheExamplesOfTheDocumentAreWhatGoesOnTheWire) {
  const Bytes hello{'Q', 'P', 'L', 'C', 1};
  EXPECT_EQ(EncodeFrame(kConnect, 1, hello), (Bytes{0xA5, 0x05, 0x00, 0x01, 0x01, 0x51, 0x50, 0x4C, 0x43, 0x01, 0x55, 0x78}));
  // plc-sim's answer with its default settings.
  quillon::VirtualController controller(quillon::ControllerSettings{}, {}, nullptr);
  EXPECT_EQ(controller.Handle(Frame{kConnect, 1, hello}),
            (Bytes{0xA5, 0x12, 0x00, 0x81, 0x01, 0x00, 0x00, 0x00, 0x51, 0x50, 0x4C, 0x43, 0x01,
                   0x14, 0x0B, 0x19, 0x78, 0x78, 0x20, 0x00, 0x20, 0xFE, 0x03, 0xFB, 0x83}));
  EXPECT_EQ(EncodeFrame(kScan, 8, {}), (Bytes{0xA5, 0x00, 0x00, 0x08, 0x08, 0x61, 0x8C}));
  EXPECT_EQ(EncodeFrame(kScan | kAnswerBit, 8, Bytes{0, 0, 0}),
            (Bytes{0xA5, 0x03, 0x00, 0x88, 0x08, 0x00, 0x00, 0x00, 0x72, 0x8C}));
  EXPECT_EQ(EncodeFrame(kReadAreas, 7, Bytes{1}), (Bytes{0xA5, 0x01, 0x00, 0x0A, 0x07, 0x01, 0x2A, 0xF5}));
  Bytes inputs{0, 0, 0, 1, 0x05, 0x00};
  inputs.resize(4 + 32, 0);
  const Bytes answer = EncodeFrame(kReadAreas | kAnswerBit, 7, inputs);
  EXPECT_EQ(Bytes(answer.end() - 2, answer.end()), (Bytes{0x5B, 0xCA}));
}

TEST(SerialProtocol, LittleEndianNumbers) {
  Bytes out;
  PutU16(out, 0x1234);
  PutU32(out, 0xA1B2C3D4u);
  EXPECT_EQ(out, (Bytes{0x34, 0x12, 0xD4, 0xC3, 0xB2, 0xA1}));
  EXPECT_EQ(GetU16(out, 0), 0x1234);
  EXPECT_EQ(GetU32(out, 2), 0xA1B2C3D4u);
}

struct StreamCase {
  const char* name;
  Bytes stream;
  std::vector<Bytes> frames;  // the frames the reader must find, each as encoded
  bool dropPartialAtEnd = false;
};

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

TEST(SerialProtocol, TheReaderFindsEveryFrameInNoiseAndDamage) {
  const Bytes a = EncodeFrame(kScan | kAnswerBit, 1, Bytes{0, 0, 0});
  const Bytes b = EncodeFrame(kReadAreas | kAnswerBit, 2, Bytes(36, 0x5A));
  Bytes damaged = a;
  damaged[6] ^= 0x01;
  Bytes truncated(b.begin(), b.begin() + 10);
  const Bytes tooLong{kStartMark, 0xFF, 0xFF, 0x01, 0x02};  // a length above the largest payload
  // A false start whose length makes the reader take the real frame's first bytes for its own.
  const Bytes swallowing{kStartMark, 0x02, 0x00, 0x88};

  const StreamCase cases[] = {
      {"clean", Join({a, b}), {a, b}},
      {"noise before and between", Join({Bytes{0x00, 0xFF, 0x13}, a, Bytes{0x7E, 0x7E}, b}), {a, b}},
      {"a frame with a bad CRC is skipped", Join({damaged, b}), {b}},
      {"an impossible length is noise", Join({tooLong, a}), {a}},
      {"a false start inside the next frame", Join({swallowing, a, b}), {a, b}},
      {"plc-sim's noise", Join({quillon::AnswerFaults::Noise(), a}), {a}},
      {"start marks inside a payload do not matter", Join({EncodeFrame(kWriteAreas, 3, Bytes(20, kStartMark)), a}),
       {EncodeFrame(kWriteAreas, 3, Bytes(20, kStartMark)), a}},
      // A frame that stops arriving is given up; the frame behind it is found.
      {"a truncated frame given up", Join({truncated}), {}, true},
  };
  for (const StreamCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (std::size_t piece : {c.stream.size(), std::size_t{1}, std::size_t{7}}) {
      SCOPED_TRACE(piece);
      FrameReader reader;
      std::vector<Bytes> found;
      for (std::size_t at = 0; at < c.stream.size(); at += piece) {
        const std::size_t end = std::min(c.stream.size(), at + piece);
        reader.Feed(std::span<const std::uint8_t>(c.stream.data() + at, end - at));
        Frame frame;
        while (reader.Next(frame)) found.push_back(EncodeFrame(frame));
      }
      EXPECT_EQ(found, c.frames);
      if (c.dropPartialAtEnd) {
        EXPECT_TRUE(reader.Pending());
        // Dropping the partial frame, then a whole frame arriving, gives exactly that frame.
        reader.DropPartial();
        reader.Feed(a);
        Frame frame;
        ASSERT_TRUE(reader.Next(frame));
        EXPECT_EQ(EncodeFrame(frame), a);
        EXPECT_FALSE(reader.Next(frame));
      }
    }
  }
}

TEST(SerialProtocol, TheReaderCountsWhatItSkips) {
  FrameReader reader;
  const Bytes a = EncodeFrame(kReset | kAnswerBit, 9, Bytes{0, 0, 0});
  reader.Feed(Join({Bytes{1, 2, 3}, a}));
  Frame frame;
  ASSERT_TRUE(reader.Next(frame));
  EXPECT_EQ(frame.command, kReset | kAnswerBit);
  EXPECT_EQ(frame.sequence, 9);
  EXPECT_EQ(frame.payload, (Bytes{0, 0, 0}));
  EXPECT_EQ(reader.Skipped(), 3u);
  EXPECT_FALSE(reader.Pending());
}

TEST(SerialProtocol, AreaSizesFollowTheMaskAndTheTimerCount) {
  EXPECT_EQ(AreaBytes(kAreaInputs, 32), 32u);
  EXPECT_EQ(AreaBytes(kAreaOutputs, 32), 32u);
  EXPECT_EQ(AreaBytes(kAreaMarkers, 32), 128u);
  EXPECT_EQ(AreaBytes(kAreaTimers, 32), 64u);
  EXPECT_EQ(AreaBytes(kAreasKnown, 255), 32u + 32u + 128u + 510u);
  // The largest exchange still fits a frame.
  EXPECT_LE(kAnswerHead + 1 + AreaBytes(kAreasKnown, 255), kMaxPayload);
}

using Words = std::vector<std::uint16_t>;

Words Area(std::size_t count, std::initializer_list<std::pair<std::size_t, std::uint16_t>> set = {}) {
  Words words(count, 0);
  for (const auto& [at, value] : set) words[at] = value;
  return words;
}

Words Concat(std::initializer_list<Words> parts) {
  Words all;
  for (const Words& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

Bytes Whole(const Words& words) {
  Bytes bytes{kWholeArea};
  for (std::uint16_t word : words) PutU16(bytes, word);
  return bytes;
}

struct BlockCase {
  const char* name;
  std::uint8_t mask;
  std::uint8_t held;     // areas whose reference both ends hold
  std::uint8_t against;  // areas the receiver says it holds
  Words reference;       // the areas of `held`, one after the other
  Words image;           // the areas of `mask`
  Bytes blocks;
};

TEST(SerialProtocol, CompactBlocksCarryTheChangedWordsOrTheWholeArea) {
  const Words inputs = Area(16, {{0, 0x0005}});
  const Words markers = Area(64, {{3, 0x8000}, {63, 0x0001}});
  const Words timers = Area(4, {{0, 7}, {2, 9}});
  const BlockCase cases[] = {
      {"no reference: whole", kAreaInputs, 0, kAreaInputs, {}, inputs, Whole(inputs)},
      {"the receiver holds none: whole", kAreaInputs, kAreaInputs, 0, Area(16), inputs, Whole(inputs)},
      {"nothing changed", kAreaInputs, kAreaInputs, kAreaInputs, inputs, inputs, {0x00}},
      {"one word changed", kAreaInputs, kAreaInputs, kAreaInputs, Area(16), inputs, {0x01, 0x00, 0x05, 0x00}},
      {"changes in rising order", kAreaMarkers, kAreaMarkers, kAreaMarkers, Area(64), markers,
       {0x02, 0x03, 0x00, 0x80, 0x3F, 0x01, 0x00}},
      // Three pairs of a four-word area would take more than the whole area.
      {"too many changes: whole", kAreaTimers, kAreaTimers, kAreaTimers, Area(4), Area(4, {{0, 1}, {1, 1}, {2, 1}}),
       Whole(Area(4, {{0, 1}, {1, 1}, {2, 1}}))},
      {"two of four timers", kAreaTimers, kAreaTimers, kAreaTimers, Area(4), timers, {0x02, 0x00, 0x07, 0x00, 0x02, 0x09, 0x00}},
      {"one area whole, the next as changes", kAreaInputs | kAreaMarkers, kAreaMarkers, kAreasKnown, Area(64),
       Concat({inputs, markers}), [&] {
         Bytes blocks = Whole(inputs);
         blocks.insert(blocks.end(), {0x02, 0x03, 0x00, 0x80, 0x3F, 0x01, 0x00});
         return blocks;
       }()},
  };
  for (const BlockCase& c : cases) {
    SCOPED_TRACE(c.name);
    AreaReferences sender;
    AreaReferences receiver;
    sender.Reset(4);
    receiver.Reset(4);
    sender.Take(c.held, c.reference);
    receiver.Take(c.held, c.reference);
    Bytes blocks;
    sender.Encode(c.mask, c.against, c.image, blocks);
    EXPECT_EQ(blocks, c.blocks);
    Words built;
    ASSERT_EQ(receiver.Decode(c.mask, blocks, built), AreaReferences::Decoding::kDone);
    EXPECT_EQ(built, c.image);
    EXPECT_LE(blocks.size(), AreaReferences::LargestBlocks(c.mask, 4));
  }
}

TEST(SerialProtocol, CompactBlocksThatCannotBeAreRefused) {
  AreaReferences references;
  references.Reset(4);
  references.Take(kAreaTimers, Area(4));
  const std::pair<const char*, Bytes> malformed[] = {
      {"nothing", {}},
      {"a whole area cut short", Bytes(1 + 7, 0xFF)},
      {"a pair cut short", {0x01, 0x00, 0x05}},
      {"a byte more", {0x00, 0x00}},
      {"falling indexes", {0x02, 0x02, 0x01, 0x00, 0x01, 0x01, 0x00}},
      {"an index named twice", {0x02, 0x01, 0x01, 0x00, 0x01, 0x01, 0x00}},
      {"an index past the area", {0x01, 0x04, 0x01, 0x00}},
  };
  Words built;
  for (const auto& [name, blocks] : malformed) {
    SCOPED_TRACE(name);
    EXPECT_EQ(references.Decode(kAreaTimers, blocks, built), AreaReferences::Decoding::kMalformed);
  }
  // Changes, even none, against an area whose reference is not held name an image that is unknown.
  EXPECT_EQ(references.Decode(kAreaInputs, Bytes{0x00}, built), AreaReferences::Decoding::kUnknownReference);
  EXPECT_EQ(references.Decode(kAreaInputs, Bytes{0x01, 0x00, 0x01, 0x00}, built),
            AreaReferences::Decoding::kUnknownReference);
  references.Forget();
  EXPECT_EQ(references.Decode(kAreaTimers, Bytes{0x00}, built), AreaReferences::Decoding::kUnknownReference);
  // The check is that of the first form's bytes.
  EXPECT_EQ(ImageCheck(Words{0x3231, 0x3433, 0x3635, 0x3837}), Crc16(Text("12345678")));
}

std::string Hex(const Bytes& bytes) {
  std::string text;
  for (std::uint8_t byte : bytes) {
    char digits[4];
    std::snprintf(digits, sizeof digits, text.empty() ? "%02X" : " %02X", byte);
    text += digits;
  }
  return text;
}

TEST(SerialProtocol, TheCompactExampleOfTheDocumentIsWhatGoesOnTheWire) {
  // push x0, pop y1, ret; the library's link against it: connect and forms, a read of inputs and
  // outputs (whole: nothing is held yet), x0 written as a change, a scan, and the read again.
  quillon::VirtualController controller(quillon::ControllerSettings{}, {0x80, 0x00, 0xD0, 0x01, 0x77}, nullptr);
  std::vector<std::string> wire;
  auto port = std::make_unique<quillon::test::LoopbackPort>([&](const Frame& request) {
    const Bytes answer = controller.Handle(request);
    wire.push_back(Hex(EncodeFrame(request)));
    wire.push_back(Hex(answer));
    return answer;
  });
  quillon::SerialLink link(1, 250000, "/dev/example", std::move(port));
  plc_record record{};
  quillon::ControllerImage images(32);
  ASSERT_TRUE(link.Connect(record));
  images.Attach(record);
  record.marker_image = nullptr;
  record.timer_values = nullptr;
  ASSERT_TRUE(link.Exchange(record, PLC_AREA_ALL, false));
  images.inputs[0] = 0x0001;
  ASSERT_TRUE(link.Exchange(record, PLC_AREA_INPUTS, true));
  ASSERT_TRUE(link.Scan(record));
  ASSERT_TRUE(link.Exchange(record, PLC_AREA_ALL, false));
  EXPECT_EQ(images.outputs[0], 0x0002);

  ASSERT_EQ(wire.size(), 12u);
  EXPECT_EQ(wire[2], "A5 01 00 0B 02 01 EF 3D");
  EXPECT_EQ(wire[3], "A5 04 00 8B 02 00 00 00 01 73 7D");
  EXPECT_EQ(wire[4], "A5 02 00 0D 03 03 00 D5 B0");
  EXPECT_EQ(wire[5].substr(0, 47), "A5 48 00 8D 03 00 00 00 03 DA D6 FF 00 00 00 00");
  EXPECT_EQ(wire[5].substr(wire[5].size() - 5), "2D AC");
  EXPECT_EQ(wire[5].size(), 3 * (7 + 0x48) - 1);
  EXPECT_EQ(wire[6], "A5 07 00 0C 04 01 0A A8 01 00 01 00 60 14");
  EXPECT_EQ(wire[7], "A5 03 00 8C 04 00 00 00 46 4A");
  EXPECT_EQ(wire[10], "A5 02 00 0D 06 03 03 46 6B");
  EXPECT_EQ(wire[11], "A5 0B 00 8D 06 00 00 00 03 04 BA 00 01 00 02 00 62 1B");
  // A controller of the first form answers the forms as an unknown command; one that holds another
  // image refuses the changes.
  EXPECT_EQ(Hex(EncodeFrame(kForms | kAnswerBit, 2, Bytes{kUnknownCommand, 0, 0})), "A5 03 00 8B 02 01 00 00 3B 3D");
  EXPECT_EQ(Hex(EncodeFrame(kWriteChanges | kAnswerBit, 4, Bytes{kUnknownReference, 0, 0})),
            "A5 03 00 8C 04 0A 00 00 87 8D");
}

}  // namespace
}  // namespace quillon::protocol
