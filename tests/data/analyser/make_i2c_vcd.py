#!/usr/bin/env python3
"""Writes I2C traffic between a bus master and a 24C02 as a Value Change Dump, as a logic
analyser's software saves a capture: SCL and SDA as 1-bit wires, time scale 1 us, 10 us
per bit (100 kHz).

usage: make_i2c_vcd.py BYTES OUT.vcd [SEED]

The master page-writes BYTES pseudo-random bytes in pages of eight from address 0, then
reads the first page back with a random read. The bytes written go to standard output,
one hex pair per line, so a test can check a decoder against them.
"""
import random
import sys

BIT = 10


class Bus:
    def __init__(self):
        self.t = 0
        self.scl = 1
        self.sda = 1
        self.changes = [(0, 1, 1)]

    def at(self, dt, scl=None, sda=None):
        if scl is not None:
            self.scl = scl
        if sda is not None:
            self.sda = sda
        self.changes.append((self.t + dt, self.scl, self.sda))

    def start(self):
        self.at(2, sda=1)
        self.at(5, scl=1)
        self.at(7, sda=0)
        self.at(10, scl=0)
        self.t += BIT

    def stop(self):
        self.at(2, sda=0)
        self.at(5, scl=1)
        self.at(7, sda=1)
        self.t += BIT

    def bit(self, b):
        self.at(2, sda=b)
        self.at(5, scl=1)
        self.at(10, scl=0)
        self.t += BIT

    def byte(self, value, ack):
        for i in range(7, -1, -1):
            self.bit((value >> i) & 1)
        self.bit(0 if ack else 1)

    def idle(self, units):
        self.t += units


def main():
    count = int(sys.argv[1])
    out = sys.argv[2]
    rng = random.Random(int(sys.argv[3]) if len(sys.argv) > 3 else 1)
    data = [rng.randrange(256) for _ in range(count)]
    memory = [0xFF] * 256
    bus = Bus()
    bus.idle(BIT)
    for page in range(0, count, 8):
        chunk = data[page:page + 8]
        address = page % 256
        bus.start()
        bus.byte(0xA0, True)
        bus.byte(address, True)
        for i, b in enumerate(chunk):
            bus.byte(b, True)
            memory[(address & 0xF8) | ((address + i) & 7)] = b
        bus.stop()
        bus.idle(5 * BIT)
    first = min(count, 8)
    bus.start()
    bus.byte(0xA0, True)
    bus.byte(0x00, True)
    bus.start()
    bus.byte(0xA1, True)
    for i in range(first):
        bus.byte(memory[i], i + 1 < first)
    bus.stop()
    bus.idle(BIT)

    with open(out, "w") as f:
        f.write("$date generated $end\n$version make_i2c_vcd.py $end\n")
        f.write("$timescale 1 us $end\n$scope module logic $end\n")
        f.write("$var wire 1 ! scl $end\n$var wire 1 \" sda $end\n$upscope $end\n")
        f.write("$enddefinitions $end\n")
        last = None
        now = None
        for t, scl, sda in bus.changes:
            if last is not None and (scl, sda) == last:
                continue
            if t != now:
                f.write("#%d\n" % t)
                now = t
            if last is None or scl != last[0]:
                f.write("%d!\n" % scl)
            if last is None or sda != last[1]:
                f.write("%d\"\n" % sda)
            last = (scl, sda)
        f.write("#%d\n" % bus.t)
    for b in data:
        print("%02X" % b)


if __name__ == "__main__":
    main()
