/*
 * Controller access library: the one way the programs reach a controller on a serial port or
 * the emulator built into the library.
 *
 * Every operation takes the controller record first, blocks until it is done and returns a
 * 32-bit integer, 0 meaning failure; the text of the last failure of a record is fetched with
 * plc_error_text. The record belongs to the caller. One record holds at most one connection.
 * One record is never used from two threads at once; different records may be used from
 * different threads at the same time.
 *
 * Texts are wide-character strings of wchar_t (UTF-16 on Windows, UTF-32 elsewhere).
 *
 * On Windows the operations are exported by ordinal in this order:
 *   1 plc_connect, 2 plc_close, 3 plc_error_text, 4 plc_program, 5 plc_reset, 6 plc_scan,
 *   7 plc_exchange, 8 plc_release, 9 plc_device_port.
 */
#ifndef QUILLON_PLC_H
#define QUILLON_PLC_H

#include <stddef.h>
#include <stdint.h>
#include <wchar.h>

#if defined(_WIN32)
#  if defined(PLC_BUILDING_LIBRARY)
#    define PLC_API __declspec(dllexport)
#  else
#    define PLC_API __declspec(dllimport)
#  endif
#elif defined(__GNUC__)
#  define PLC_API __attribute__((visibility("default")))
#else
#  define PLC_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/*
 * The controller record. With 4-byte addresses it is 36 bytes:
 *   0  date[3]       firmware date, three numbers printed in stored order (set at connect)
 *   3  inputs        number of inputs   (preset by the caller for the emulator; set at connect)
 *   4  outputs       number of outputs  (as above)
 *   5  timers        number of timers   (as above)
 *   6  code_size     code memory size in bytes (as above)
 *   8  code          code image written by plc_program, code_size bytes
 *  12  timer_values  one 16-bit word per timer
 *  16  input_image   16 words, inputs x0-x255
 *  20  output_image  16 words, outputs y0-y255
 *  24  marker_image  64 words, markers m0-m1023
 *  28  error_flags   VM error flags (PLC_FAULT_*), updated by every operation
 *  30  reserved[6]   not used
 * With 8-byte addresses the five address fields are 8 bytes wide and the record is 56 bytes;
 * the order of the fields is the same. In the images bit i is bit i mod 16 of word i / 16.
 */
typedef struct plc_record {
  uint8_t date[3];
  uint8_t inputs;
  uint8_t outputs;
  uint8_t timers;
  uint16_t code_size;
  const uint8_t* code;
  uint16_t* timer_values;
  uint16_t* input_image;
  uint16_t* output_image;
  uint16_t* marker_image;
  uint16_t error_flags;
  uint8_t reserved[6];
} plc_record;

#if defined(__cplusplus)
#  define PLC_STATIC_ASSERT(condition, message) static_assert(condition, message)
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#  define PLC_STATIC_ASSERT(condition, message) _Static_assert(condition, message)
#else
#  define PLC_STATIC_ASSERT(condition, message)
#endif

#define PLC_ADDRESS_SIZE (sizeof(void*))
PLC_STATIC_ASSERT(PLC_ADDRESS_SIZE == 4 || PLC_ADDRESS_SIZE == 8, "addresses are 4 or 8 bytes wide");
PLC_STATIC_ASSERT(offsetof(plc_record, date) == 0, "record: date at 0");
PLC_STATIC_ASSERT(offsetof(plc_record, inputs) == 3, "record: inputs at 3");
PLC_STATIC_ASSERT(offsetof(plc_record, outputs) == 4, "record: outputs at 4");
PLC_STATIC_ASSERT(offsetof(plc_record, timers) == 5, "record: timers at 5");
PLC_STATIC_ASSERT(offsetof(plc_record, code_size) == 6, "record: code size at 6");
PLC_STATIC_ASSERT(offsetof(plc_record, code) == 8, "record: code image address at 8");
PLC_STATIC_ASSERT(offsetof(plc_record, timer_values) == 8 + 1 * PLC_ADDRESS_SIZE, "record: timer values");
PLC_STATIC_ASSERT(offsetof(plc_record, input_image) == 8 + 2 * PLC_ADDRESS_SIZE, "record: inputs image");
PLC_STATIC_ASSERT(offsetof(plc_record, output_image) == 8 + 3 * PLC_ADDRESS_SIZE, "record: outputs image");
PLC_STATIC_ASSERT(offsetof(plc_record, marker_image) == 8 + 4 * PLC_ADDRESS_SIZE, "record: marker image");
PLC_STATIC_ASSERT(offsetof(plc_record, error_flags) == 8 + 5 * PLC_ADDRESS_SIZE, "record: error flags");
PLC_STATIC_ASSERT(offsetof(plc_record, reserved) == 10 + 5 * PLC_ADDRESS_SIZE, "record: reserved bytes");
PLC_STATIC_ASSERT(sizeof(plc_record) == (PLC_ADDRESS_SIZE == 4 ? 36 : 56),
                  "record: 36 bytes, 56 with 8-byte addresses");

/* Areas of plc_exchange (bits of its mask); other mask bits are ignored. */
#define PLC_AREA_INPUTS 1
#define PLC_AREA_OUTPUTS 2
#define PLC_AREA_MARKERS 4
#define PLC_AREA_TIMERS 8
#define PLC_AREA_ALL 255

/* Directions of plc_exchange. */
#define PLC_READ 0  /* the controller into the images */
#define PLC_WRITE 1 /* the images into the controller */

/* Bits of error_flags. They stay set until plc_reset. */
#define PLC_FAULT_STACK_OVERFLOW 0x0001
#define PLC_FAULT_STACK_UNDERFLOW 0x0002
#define PLC_FAULT_BAD_CODE 0x0004         /* unknown opcode, jump or call outside the code, call stack overflow */
#define PLC_FAULT_INSTRUCTION_LIMIT 0x0008 /* more than 1,000,000 instructions in one scan */

/*
 * 1. Connects the record: port 0 with rate 0 selects the emulator, for which the caller presets
 * inputs, outputs, timers and code_size; any other port is the 1-based COM port number, or a
 * number from plc_device_port; rate is the baud rate. The target's program is stopped; date,
 * inputs, outputs, timers and code_size then describe the target. A record that is already
 * connected is released first. `mode` is reserved: callers pass 1.
 */
PLC_API int32_t plc_connect(plc_record* record, int32_t mode, int32_t port, int32_t rate);

/* 2. Ends the connection and lets the target run its program. A failed close still ends the
 * connection and frees the port. */
PLC_API int32_t plc_close(plc_record* record);

/* 3. Copies the text of the record's last failure into `buffer`, cut to capacity - 1
 * characters and zero-terminated. The text is forgotten when the record connects or its
 * connection ends; it is empty when nothing has failed since. Returns 0 only when the buffer is
 * null or the capacity is not positive. */
PLC_API int32_t plc_error_text(plc_record* record, wchar_t* buffer, int32_t capacity);

/* 4. Makes the code image at record->code, record->code_size bytes long, the target's program.
 * A size above the connected code memory is refused. The program state starts afresh. */
PLC_API int32_t plc_program(plc_record* record);

/* 5. Resets the program state: outputs, markers, registers, timers and counters, edge memory,
 * stacks and error flags. The program and the inputs are kept. */
PLC_API int32_t plc_reset(plc_record* record);

/* 6. Runs one cycle of the program. A fault of the program is not a failure of the call: it is
 * reported in error_flags. */
PLC_API int32_t plc_scan(plc_record* record);

/* 7. Exchanges the image areas of `mask` (PLC_AREA_*) in `direction` (PLC_READ, PLC_WRITE).
 * An area whose image address is null is skipped. The timer area has one word per timer of
 * the connection. */
PLC_API int32_t plc_exchange(plc_record* record, int32_t mask, int32_t direction);

/* 8. Ends the connection without starting the program and frees the port. Succeeds also when
 * the record is not connected. */
PLC_API int32_t plc_release(plc_record* record);

/* 9. A port number for plc_connect that stands for the serial device `device`, named by its path
 * (on Linux /dev/ttyUSB0, a link in /dev/serial/by-id, a pseudo-terminal; on Windows \\.\COM12),
 * so that a program may reach a device that no COM port number leads to. The number is valid in
 * this process only and stays the same for the same path; it lies above every COM port number.
 * The device is not opened here: plc_connect opens it and names it in its failure texts. Returns 0
 * for a null or empty path, or when the process has named more devices than the library keeps
 * (4096). */
PLC_API int32_t plc_device_port(const wchar_t* device);

#ifdef __cplusplus
}
#endif

#endif /* QUILLON_PLC_H */
