#!/usr/bin/env python3
"""The tidy export of qlx_conv as other programs read it: Python's csv module, pandas'
read_csv with the time column parsed, JSON Lines with json and jq, and LibreOffice where it is
installed; its values are those of the CSV conversion."""
import csv
import datetime
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
import zipfile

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

# Cell formats built into the xlsx format that show dates or times.
XLSX_DATE_FORMATS = set(range(14, 23)) | {45, 46, 47}
XLSX = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"


def libreoffice_times(soffice, tmp, sheet):
    """LibreOffice converts `sheet` to xlsx as a user would (with its CSV import detecting
    dates and times); returns the first column's values, each of which must be a number shown
    as a date. A profile and home of its own: it may run as root, beside a running instance,
    with no home at all."""
    lo_home = os.path.join(tmp, "lo_home")
    os.makedirs(lo_home)
    env = dict(os.environ, HOME=lo_home)
    cmd = [soffice, "-env:UserInstallation=file://" + os.path.join(lo_home, "profile"),
           "--headless", "--norestore", "--infilter=CSV:44,34,76,1,,0,false,true",
           "--convert-to", "xlsx", "--outdir", tmp, sheet]
    # Its own process group: on a timeout the office process goes too, not only the script.
    p = subprocess.Popen(cmd, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                         start_new_session=True)
    try:
        out, _ = p.communicate(timeout=600)
    except subprocess.TimeoutExpired:
        os.killpg(p.pid, 9)
        p.communicate()
        raise AssertionError("LibreOffice did not finish converting within 600 s")
    xlsx = os.path.splitext(sheet)[0] + ".xlsx"
    assert p.returncode == 0 and os.path.exists(xlsx), (p.returncode, out)

    with zipfile.ZipFile(xlsx) as z:
        styles = ET.fromstring(z.read("xl/styles.xml"))
        rows = ET.fromstring(z.read("xl/worksheets/sheet1.xml")).iter(XLSX + "row")
        strings = ["".join(t.text or "" for t in si.iter(XLSX + "t"))
                   for si in ET.fromstring(z.read("xl/sharedStrings.xml"))]
    formats = {int(f.get("numFmtId")): f.get("formatCode")
               for f in styles.iter(XLSX + "numFmt")}
    cell_formats = [int(xf.get("numFmtId", "0"))
                    for xf in styles.find(XLSX + "cellXfs").iter(XLSX + "xf")]

    def is_date(fmt_id):
        code = formats.get(fmt_id, "").lower()
        return fmt_id in XLSX_DATE_FORMATS or ("y" in code and "d" in code and "h" in code)

    times = []
    for row in rows:
        first = next(iter(row.iter(XLSX + "c")))
        if row.get("r") == "1":
            assert first.get("t") == "s", ET.tostring(first)
            assert strings[int(first.find(XLSX + "v").text)] == "time (UTC)", strings
            continue
        # A date is a number of days since 1899-12-30 in a cell that shows it as a date.
        assert first.get("t", "n") == "n", ("a text, not a date", ET.tostring(first))
        assert is_date(cell_formats[int(first.get("s", "0"))]), ET.tostring(first)
        days = float(first.find(XLSX + "v").text)
        times.append(datetime.datetime(1899, 12, 30) + datetime.timedelta(days=days))
    return times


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
        # One row per reading, each with its time; the events in the rows of their time.
        data = rows[1:]
        assert len(data) == READINGS, len(data)
        t0 = datetime.datetime.strptime(data[0][0], "%Y-%m-%dT%H:%M:%SZ")
        for i, r in enumerate(data):
            t = datetime.datetime.strptime(r[0], "%Y-%m-%dT%H:%M:%SZ")
            assert t - t0 == datetime.timedelta(seconds=60 * i), (i, r[0])
            got = [float(v) if v else None for v in r[1:5]]
            assert got == [expected(i, ch) for ch in range(4)], (i, r)
        assert "NoSensor" in data[FAULT][5], data[FAULT]
        assert "<READOUT>" in data[0][5], data[0]
        assert data[11][5] == "<MSG:'door open, then shut'>", data[11]
        assert not any("PERIOD" in r[5] or "TIME:" in r[5] or "Decode" in r[5] for r in data), data

        # The same numbers as the CSV of the conversion.
        subprocess.run([exe, "convert", src] + home, check=True, capture_output=True)
        with open(os.path.join(tmp, "123456_check.csv"), newline="") as f:
            conv = [r for r in csv.reader(f) if r and r[0].isdigit()]
        for c, r in zip(conv, data):
            for a, b in zip(c[2:6], r[1:5]):
                if a and not a.startswith("("):
                    assert float(a) == float(b), (c, r)
        print("csv module: %d rows of %d fields" % (len(rows), len(header)))

        jsonl = os.path.join(tmp, "table.jsonl")
        subprocess.run([exe, "export", "--format", "jsonl", src, "-o", jsonl] + home, check=True,
                       capture_output=True)
        with open(jsonl, encoding="utf-8") as f:
            objs = [json.loads(line) for line in f]
        assert len(objs) == READINGS, len(objs)
        assert all(o["time"] == r[0] for o, r in zip(objs, data)), (objs[0], data[0])
        assert objs[1]["#4 (unk.)"] == 31.25, objs[1]
        assert "#3 (unk.)" not in objs[GAP], objs[GAP]
        assert objs[FAULT]["#2 (unk.)"] is None and "NoSensor" in objs[FAULT]["event"]
        print("JSON Lines: %d objects" % len(objs))

        if shutil.which("jq"):
            got = subprocess.run(["jq", "-s", "-c", '[length, [.[] | .["#1 (unk.)"]]]', jsonl],
                                 check=True, capture_output=True, text=True).stdout
            assert json.loads(got) == [READINGS, [i + 0.25 for i in range(READINGS)]], got
            print("jq: %d objects" % READINGS)

        soffice = shutil.which("soffice")
        if soffice:
            sheet = os.path.join(tmp, "sheet.csv")
            subprocess.run([exe, "export", "--time-format", "spreadsheet", src, "-o", sheet] + home,
                           check=True, capture_output=True)
            times = libreoffice_times(soffice, tmp, sheet)
            want = [datetime.datetime.strptime(r[0], "%Y-%m-%dT%H:%M:%SZ") for r in data]
            assert len(times) == len(want), (len(times), len(want))
            for got, w in zip(times, want):
                assert abs((got - w).total_seconds()) < 0.5, (got, w)
            print("LibreOffice: the time column holds %d dates" % len(times))

        try:
            import pandas
        except ImportError:
            print("pandas is not installed for %s: skipped" % sys.executable)
            return 77
        df = pandas.read_csv(out, parse_dates=["time"])
        assert list(df.columns) == header, list(df.columns)
        assert len(df) == READINGS, len(df)
        assert str(df["time"].dtype).startswith("datetime64"), df["time"].dtype
        assert df["time"].notna().all() and df["time"].is_monotonic_increasing
        for name in header[1:5]:
            assert df[name].dtype == "float64", (name, df[name].dtype)
        assert list(df["#1 (unk.)"]) == [i + 0.25 for i in range(READINGS)]
        assert df["#3 (unk.)"].isna().sum() == 1
        print("pandas: %d rows, float columns, UTC times in order" % len(df))
        return 0
    finally:
        shutil.rmtree(tmp)


if __name__ == "__main__":
    sys.exit(main())
