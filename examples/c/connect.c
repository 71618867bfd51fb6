/*
 * Reaching a controller through the controller access library from C: connects to the emulator
 * (port 0, rate 0), reads its image once, prints its firmware date and sizes and closes.
 *
 *   cc connect.c $(pkg-config --cflags --libs plc) -o connect && ./connect
 *
 * The emulator runs the program last loaded into it (for example with plc-load --emulator), kept
 * in the file named by QUILLON_EMULATOR_STATE or under ~/.local/state/Quillon/.
 */
#include <plc.h>

#include <stdio.h>
#include <wchar.h>

enum { kTimers = 32 };

static int Fail(plc_record* record, const char* what) {
  wchar_t text[100];
  plc_error_text(record, text, 100);
  fprintf(stderr, "%s: %ls\n", what, text);
  return 1;
}

int main(void) {
  uint16_t inputs[16] = {0}, outputs[16] = {0}, markers[64] = {0}, timers[kTimers] = {0};
  plc_record record = {0};
  /* The emulator has the sizes its caller gives it; a controller reports its own. */
  record.inputs = 120;
  record.outputs = 120;
  record.timers = kTimers;
  record.code_size = 8192;
  record.input_image = inputs;
  record.output_image = outputs;
  record.marker_image = markers;
  record.timer_values = timers;

  if (!plc_connect(&record, 1, 0, 0)) return Fail(&record, "connect");
  if (!plc_exchange(&record, PLC_AREA_ALL, PLC_READ)) {
    Fail(&record, "read");
    plc_release(&record);
    return 1;
  }
  printf("firmware date: %02u.%02u.%02u\n", record.date[0], record.date[1], record.date[2]);
  printf("inputs %u, outputs %u, timers %u, code memory %u bytes\n", record.inputs, record.outputs, record.timers,
         record.code_size);
  printf("outputs y0-y15: 0x%04x\n", outputs[0]);
  /* Closing lets the emulator's program run on, as a controller's would. */
  if (!plc_close(&record)) return Fail(&record, "close");
  return 0;
}
