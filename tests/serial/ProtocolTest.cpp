// Frames of the serial protocol: check sums, the layout on the wire, and finding frames again in
// a stream with noise and damage.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AnswerFaults.h"
#include "Protocol.h"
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

}  // namespace
}  // namespace quillon::protocol
