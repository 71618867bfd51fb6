#pragma once
// The controller record: what both programs pass first to every operation of the controller
// access library. Connection parameters go in, the controller's parameters and the VM's error
// flags come out, and the addresses of the image blocks and of the code image tell the library
// where the caller's data lie.
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "plc.h"

namespace quillon {

// The library's record, zeroed at construction.
struct ControllerRecord : ::plc_record {
  ControllerRecord() : ::plc_record{} {}
};

// Areas of the exchange operation (bits of its mask) and its directions.
inline constexpr std::int32_t kAreaInputs = PLC_AREA_INPUTS;
inline constexpr std::int32_t kAreaOutputs = PLC_AREA_OUTPUTS;
inline constexpr std::int32_t kAreaMarkers = PLC_AREA_MARKERS;
inline constexpr std::int32_t kAreaTimers = PLC_AREA_TIMERS;
inline constexpr std::int32_t kAreaAll = PLC_AREA_ALL;
inline constexpr std::int32_t kDirectionRead = PLC_READ;
inline constexpr std::int32_t kDirectionWrite = PLC_WRITE;

// Bits of the record's error flags.
inline constexpr std::uint16_t kFaultStackOverflow = PLC_FAULT_STACK_OVERFLOW;
inline constexpr std::uint16_t kFaultStackUnderflow = PLC_FAULT_STACK_UNDERFLOW;
inline constexpr std::uint16_t kFaultBadCode = PLC_FAULT_BAD_CODE;
inline constexpr std::uint16_t kFaultInstructionLimit = PLC_FAULT_INSTRUCTION_LIMIT;

// The record's layout for a given width of its five address fields: 36 bytes with 4-byte
// addresses, 56 with 8-byte ones, the fields always in the same order.
template <typename Address>
struct RecordLayout {
  std::uint8_t date[3];
  std::uint8_t inputs;
  std::uint8_t outputs;
  std::uint8_t timers;
  std::uint16_t code_size;
  Address code;
  Address timer_values;
  Address input_image;
  Address output_image;
  Address marker_image;
  std::uint16_t error_flags;
  std::uint8_t reserved[6];
};

// The offset of every field, and the size.
struct RecordOffsets {
  std::size_t date, inputs, outputs, timers, code_size, code, timer_values, input_image, output_image,
      marker_image, error_flags, reserved, size;
  friend constexpr bool operator==(const RecordOffsets&, const RecordOffsets&) = default;
};

template <typename Record>
constexpr RecordOffsets OffsetsOf() {
  return {offsetof(Record, date),         offsetof(Record, inputs),       offsetof(Record, outputs),
          offsetof(Record, timers),       offsetof(Record, code_size),    offsetof(Record, code),
          offsetof(Record, timer_values), offsetof(Record, input_image),  offsetof(Record, output_image),
          offsetof(Record, marker_image), offsetof(Record, error_flags), offsetof(Record, reserved),
          sizeof(Record)};
}

static_assert(OffsetsOf<RecordLayout<std::uint32_t>>() == RecordOffsets{0, 3, 4, 5, 6, 8, 12, 16, 20, 24, 28, 30, 36});
static_assert(OffsetsOf<RecordLayout<std::uint64_t>>() == RecordOffsets{0, 3, 4, 5, 6, 8, 16, 24, 32, 40, 48, 50, 56});

// The library's record has the layout of this target's address width.
using HostRecordLayout = RecordLayout<std::conditional_t<sizeof(void*) == 4, std::uint32_t, std::uint64_t>>;
static_assert(OffsetsOf<::plc_record>() == OffsetsOf<HostRecordLayout>());

static_assert(std::is_standard_layout_v<ControllerRecord> && sizeof(ControllerRecord) == sizeof(::plc_record));

}  // namespace quillon
