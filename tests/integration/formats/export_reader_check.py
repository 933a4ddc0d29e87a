#!/usr/bin/env python3
"""The tidy export of qlx_conv as other programs read it: Python's csv module, pandas'
read_csv without options, and JSON Lines; its values are those of the CSV conversion."""
import csv
import datetime
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile

READINGS = 20
GAP = 5  # channel 3 has no value in this reading
FAULT = 7  # channel 2 reports "NoSensor" in this reading


def stream():
    out = bytearray(b"\xfe\x03")

    def sym(b):
        out.extend(b"\xfe" + bytes([b - 254]) if b >= 254 else bytes([b]))

    def f32(tag, bits):
        sym(tag)
        for b in struct.pack(">I", bits):
            sym(b)

    for reading in range(READINGS):
        for ch in range(4):
            if reading == GAP and ch == 2:
                continue
            value = struct.unpack(">I", struct.pack(">f", ch * 10 + reading + 0.25))[0]
            f32(ch, 0xFD0000FB if reading == FAULT and ch == 1 else value)
        if reading == 0:
            f32(0xBF, 400000000)  # HK-RTC
            sym(0xFA)  # HK-PERIOD, 30 units
            for b in struct.pack(">H", 30 + 32768):
                sym(b)
        if reading == 10:
            text = b"door open, then shut"
            out.extend(b"\xfe\x84" + bytes([len(text)]) + text)
    return bytes(out)


def expected(reading, ch):
    if reading == GAP and ch == 2:
        return None
    if reading == FAULT and ch == 1:
        return None
    return ch * 10 + reading + 0.25


def main():
    exe = sys.argv[1]
    tmp = tempfile.mkdtemp(prefix="qlx_export_check_")
    try:
        src = os.path.join(tmp, "123456_check.qlb")
        with open(src, "wb") as f:
            f.write(stream())
        home = ["--home", os.path.join(tmp, "home")]
        out = os.path.join(tmp, "table.csv")
        subprocess.run([exe, "export", src, "-o", out] + home, check=True, capture_output=True)

        with open(out, newline="", encoding="utf-8") as f:
            rows = list(csv.reader(f))
        header = rows[0]
        assert header == ["time", "#1 (unk.)", "#2 (unk.)", "#3 (unk.)", "#4 (unk.)", "event"], header
        assert all(len(r) == len(header) for r in rows), [r for r in rows if len(r) != len(header)]
        data = [r for r in rows[1:] if any(r[1:5])]
        assert len(data) == READINGS, len(data)
        t0 = datetime.datetime.strptime(data[0][0], "%Y-%m-%dT%H:%M:%SZ")
        for i, r in enumerate(data):
            t = datetime.datetime.strptime(r[0], "%Y-%m-%dT%H:%M:%SZ")
            assert t - t0 == datetime.timedelta(seconds=60 * i), (i, r[0])
            got = [float(v) if v else None for v in r[1:5]]
            assert got == [expected(i, ch) for ch in range(4)], (i, r)
        assert "NoSensor" in data[FAULT][5], data[FAULT]
        events = [r[5] for r in rows[1:] if not any(r[1:5])]
        assert "<MSG:'door open, then shut'>" in events, events
        assert "<READOUT>" in events, events

        # The same numbers as the CSV of the conversion.
        subprocess.run([exe, "convert", src] + home, check=True, capture_output=True)
        with open(os.path.join(tmp, "123456_check.csv"), newline="") as f:
            conv = [r for r in csv.reader(f) if r and r[0].isdigit()]
        for c, r in zip(conv, data):
            for a, b in zip(c[2:6], r[1:5]):
                if a and not a.startswith("("):
                    assert float(a) == float(b), (c, r)
        print("csv module: %d rows of %d fields" % (len(rows), len(header)))

        lines = subprocess.run([exe, "export", "--format", "jsonl", src] + home, check=True,
                               capture_output=True).stdout.decode("utf-8").splitlines()
        objs = [json.loads(line) for line in lines]
        readings = [o for o in objs if "#1 (unk.)" in o]
        assert len(readings) == READINGS, len(readings)
        assert readings[1]["time"] == data[1][0] and readings[1]["#4 (unk.)"] == 31.25, readings[1]
        assert "#3 (unk.)" not in readings[GAP], readings[GAP]
        assert readings[FAULT]["#2 (unk.)"] is None and "NoSensor" in readings[FAULT]["event"]
        print("JSON Lines: %d objects" % len(objs))

        try:
            import pandas
        except ImportError:
            print("pandas is not installed for %s: skipped" % sys.executable)
            return 77
        df = pandas.read_csv(out)
        assert list(df.columns) == header, list(df.columns)
        assert len(df) == len(rows) - 1, len(df)
        for name in header[1:5]:
            assert df[name].dtype == "float64", (name, df[name].dtype)
        times = pandas.to_datetime(df["time"].dropna(), utc=True)
        assert len(times) >= READINGS
        values = df.dropna(subset=["#1 (unk.)"])
        assert list(values["#1 (unk.)"]) == [i + 0.25 for i in range(READINGS)]
        assert values["#3 (unk.)"].isna().sum() == 1
        print("pandas: %d rows, float columns, UTC times" % len(df))
        return 0
    finally:
        shutil.rmtree(tmp)


if __name__ == "__main__":
    sys.exit(main())
