/* The interface header compiles as C, its layout checks included, and C sees the record as
 * C++ does. */
#include "plc.h"

size_t plc_header_record_size_in_c(void) { return sizeof(plc_record); }

size_t plc_header_error_flags_offset_in_c(void) { return offsetof(plc_record, error_flags); }

/* An operation added later keeps its C type. */
int32_t (*plc_header_device_port_in_c(void))(const wchar_t*) { return plc_device_port; }
