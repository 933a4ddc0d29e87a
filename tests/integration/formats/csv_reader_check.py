#!/usr/bin/env python3
"""A CSV written by qlx_conv reads into the right columns with Python's csv module, with the
normal separator and with decimal comma."""
import csv
import os
import shutil
import struct
import subprocess
import sys
import tempfile


def stream():
    out = bytearray(b"\xfe\x03")

    def sym(b):
        out.extend(b"\xfe" + bytes([b - 254]) if b >= 254 else bytes([b]))

    for reading in range(20):
        for ch in range(4):
            sym(ch)  # float tag of channel ch + 1
            for b in struct.pack(">f", ch * 10 + reading + 0.25):
                sym(b)
        if reading == 0:
            sym(0xBF)  # HK-RTC
            for b in struct.pack(">I", 400000000):
                sym(b)
            sym(0xFA)  # HK-PERIOD, 30 units
            for b in struct.pack(">H", 30 + 32768):
                sym(b)
    return bytes(out)


def main():
    exe = sys.argv[1]
    tmp = tempfile.mkdtemp(prefix="qlx_csv_check_")
    try:
        src = os.path.join(tmp, "123456_check.qlb")
        with open(src, "wb") as f:
            f.write(stream())
        for flags, sep in (("0", ","), ("1", ";")):
            subprocess.run([exe, "--home", os.path.join(tmp, "home"), "convert", "-f", flags, src],
                           check=True, capture_output=True)
            with open(os.path.join(tmp, "123456_check.csv"), newline="") as f:
                rows = list(csv.reader(f, delimiter=sep))
            header = next(r for r in rows if r and r[0] == "NO")
            assert header == ["NO", "TIME", "#1((unk.))", "#2((unk.))", "#3((unk.))", "#4((unk.))"], header
            data = [r for r in rows if r and r[0].isdigit()]
            assert len(data) == 20, len(data)
            for i, r in enumerate(data):
                assert len(r) == 6, r
                assert r[0] == str(i + 1)
                values = [float(v.replace(",", ".")) for v in r[2:]]
                assert values == [ch * 10 + i + 0.25 for ch in range(4)], (r, values)
            assert data[1][1].endswith(":01:00") or data[1][1] != data[0][1], data[:2]
        print("csv module reads both forms")
    finally:
        shutil.rmtree(tmp)


if __name__ == "__main__":
    main()
