#pragma once
// The state of the native rendering of the benchmark program: what the VM keeps, as plain
// arrays a compiler of ladder logic would give a controller (a byte per bit, the previous scan's
// bits beside them).
#include <cstdint>
#include <cstring>

namespace quillon::bench {

struct NativeState {
  std::uint8_t x[256]{}, y[256]{}, m[1024]{}, tx[256]{}, ty[256]{};
  std::uint8_t px[256]{}, py[256]{}, pm[1024]{}, ptx[256]{}, pty[256]{};
  std::uint16_t t[256]{};
};

// The end of a scan: every bit is remembered for the edges of the next one.
inline void FinishScan(NativeState& st) {
  std::memcpy(st.px, st.x, sizeof st.x);
  std::memcpy(st.py, st.y, sizeof st.y);
  std::memcpy(st.pm, st.m, sizeof st.m);
  std::memcpy(st.ptx, st.tx, sizeof st.tx);
  std::memcpy(st.pty, st.ty, sizeof st.ty);
}

#include "NativeProgram.inc"

}  // namespace quillon::bench
