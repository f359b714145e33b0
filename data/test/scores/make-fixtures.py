#!/usr/bin/env python3
"""Writes the score-file and packet fixtures of the scores tests.

The .dat files are laid out byte by byte from the record layout (96 bytes:
length-prefixed Name[30] at 0, Cash int32 LE at 32, length-prefixed
Date[15] at 36, Mode at 52, length-prefixed Bbs[40] at 53), independently
of the program's own code, so both builds are checked against the same
bytes. The packet lines are encoded by coreutils base64, a real peer.
Run from anywhere; the files land beside this script.
"""
import os
import struct
import subprocess

HERE = os.path.dirname(os.path.abspath(__file__))

RECORDS = [
    (b"Bob", 1234567890, b"5-3-25", 0, b"Cape Rock BBS"),
    (b"Maximilian Archibald Worthings", 5000, b"21-12-24", 2,
     b"The Forty Character Board Name Right Her"),
    (b"Zed", 1500, b"1-1-00", 2, b"Local"),
    (b"Bob", 1500, b"28-2-25", 0, b"Local"),
    (b"|12Pipe", 700, b"3-4-25", 0, b"Local"),
    (b"Ctl\x1b[2J", 500, b"3-4-25", 2, b"Local"),
    (b"Mode9", 300, b"9-9-99", 9, b"Odd"),
    (b"Cp437 \x82t\xe9", 200, b"1-2-03", 0, b"\xc9\xcd\xbb"),
    (b"Empty", 100, b"5-3-25", 0, b"Local"),
    (b"Neg", -5, b"5-3-25", 0, b"Local"),
]


def text_field(value, size, filler):
    assert len(value) <= size
    return bytes([len(value)]) + value + filler * (size - len(value))


def record(name, cash, date, mode, bbs, noisy=False):
    fill = b"\xa5" if noisy else b"\x00"
    pad = b"\xff" if noisy else b"\x00"
    out = (text_field(name, 30, fill) + pad + struct.pack("<i", cash) +
           text_field(date, 15, fill) + bytes([mode]) + text_field(bbs, 40, fill) + pad * 2)
    assert len(out) == 96
    return out


def write(name, data):
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)


def base64_line(text):
    return subprocess.run(["base64", "-w0"], input=text, capture_output=True,
                          check=True).stdout


def main():
    assert len(RECORDS[1][4]) == 40 and len(RECORDS[1][0]) == 30
    write("ranked.dat", b"".join(record(*r) for r in RECORDS))
    write("noisy.dat", b"".join(record(*r, noisy=True) for r in RECORDS))
    write("short.dat", b"".join(record(*r) for r in RECORDS[:3]))
    # Two good lines (LF and CR LF), a garbled one, a good one ending in CR,
    # and one whose tag is missing.
    write("peer.ibs",
          base64_line(b"ZOLTA^Carol^2500^Far Away BBS^4-3-25^2;") + b"\n" +
          base64_line(b"ZOLTA^Dave^900^Far Away BBS^4-3-25^0;") + b"\r\n" +
          b"!!not*base64 at all!!\n" +
          base64_line(b"ZOLTA^Erin^1100^Far Away BBS^5-3-25^0;") + b"\r" +
          base64_line(b"HELLO^Mallory^99999^X^1-1-25^0;") + b"\n")


if __name__ == "__main__":
    main()
