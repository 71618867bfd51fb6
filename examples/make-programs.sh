#!/usr/bin/env bash
# Writes the example DVP programs other than conveyor.dvp: a 256-byte header of zeros, then the
# instruction words, least significant byte first. The files are committed; run this only to
# change them.
set -euo pipefail
cd "$(dirname "$0")"

write_dvp() {
  local name=$1
  shift
  {
    head -c 256 /dev/zero
    for word in "$@"; do
      printf "\\x$(printf %02x $((word & 0xFF)))\\x$(printf %02x $((word >> 8)))"
    done
  } >"$name"
}

# LD X0, OUT T0 K10, LD T0, OUT Y0, END: y0 comes on 10 scans after x0, and goes off with it.
write_dvp timer.dvp 0x2400 0x0003 0x0000 0x000A 0x0000 0x2600 0xC500 0x000F
# LD X0, OUT C0 K3, LD C0, OUT Y0, LD X1, RST C0, END: y0 comes on at the third rise of x0;
# x1 clears the count.
write_dvp counter.dvp 0x2400 0x0005 0x0000 0x0003 0x0000 0x2E00 0xC500 0x2401 0x0007 0x0000 0x000E 0x000F
# LD X0, MC N0, LD X1, OUT Y0, MCR N0, LD X2, MC N0, LD X3, OUT Y1, MCR N0, LD X4, OUT Y2, END:
# two master-control blocks on the same level: x0 lets y0 follow x1, x2 lets y1 follow x3; while
# a block's condition is off its output keeps its state. y2 follows x4 always.
write_dvp mc.dvp 0x2400 0x000A 0x0000 0x0004 0x2401 0xC500 0x000B 0x0000 0x0004 \
  0x2402 0x000A 0x0000 0x0004 0x2403 0xC501 0x000B 0x0000 0x0004 0x2404 0xC502 0x000F
