#!/usr/bin/env python3
"""The yardstick of the CSV export benchmark: what quorlet --log LOG --export-csv OUT does, written
the plain way one would in Python (a regular expression for the tags, dicts, the csv module).

    export_csv.py LOG.adi OUT.csv

The QSOs requested a card (QSL_SENT R or Q, not sent electronically) go to one line per station's
home call, or per QSL manager when QSL_VIA names one; the address is the latest QSO's ADDRESS, or
NAME, QTH and COUNTRY."""

import csv
import re
import sys

TAG = re.compile(rb"<([A-Za-z0-9_]+)(?::(\d+)(?::[A-Za-z])?)?>")
CALL = re.compile(r"^[A-Z0-9]{1,3}[0-9][A-Z0-9]*[A-Z]$")


def records(data):
    """Yields each record as a dict of upper-case field names."""
    pos = 0
    fields = {}
    in_header = not data.lstrip().startswith(b"<")
    while True:
        m = TAG.search(data, pos)
        if not m:
            return
        name = m.group(1).upper()
        pos = m.end()
        if m.group(2) is None:
            if name == b"EOH":
                in_header = False
                fields = {}
            elif name == b"EOR" and not in_header:
                if fields:
                    yield fields
                fields = {}
            continue
        length = int(m.group(2))
        fields[name.decode()] = data[pos:pos + length].decode("utf-8", "replace")
        pos += length


def home_call(call):
    """The home call of a portable form: the part that looks most like a callsign."""
    parts = [p for p in call.split("/") if p]
    best = [p for p in parts if CALL.match(p)]
    if not best:
        return call
    return max(best, key=len)


def manager(route):
    for word in re.split(r"[\s,;]+", route.upper()):
        if word not in ("VIA", "QSL", "MGR", "DIRECT", "BUREAU", "BURO") and CALL.match(word):
            return word
    return None


def qso_date(qso):
    d = qso.get("QSO_DATE", "").strip()
    return "%s-%s-%s" % (d[:4], d[4:6], d[6:]) if len(d) == 8 and d.isdigit() else ""


def time_on(qso):
    t = qso.get("TIME_ON", "").strip()
    return "%s:%s" % (t[:2], t[2:4]) if len(t) in (4, 6) and t.isdigit() else ""


def address(qso):
    lines = [l.strip() for l in re.split(r"\r\n|\r|\n", qso.get("ADDRESS", "")) if l.strip()]
    country = qso.get("COUNTRY", "").strip()
    if len(lines) >= 2:
        if lines[-1].lower() == country.lower() or len(lines) >= 4:
            country = lines.pop()
        name = lines.pop(0)
        city = lines.pop() if lines else ""
        return [name, ", ".join(lines), city, country]
    return [qso.get("NAME", "").strip(), "", qso.get("QTH", "").strip(), country]


def main():
    with open(sys.argv[1], "rb") as f:
        data = f.read()
    destinations = {}
    for qso in records(data):
        sent = qso.get("QSL_SENT", "").strip().upper()
        if sent not in ("R", "Q") or qso.get("QSL_SENT_VIA", "").strip().upper() == "E":
            continue
        call = qso.get("CALL", "").strip().upper()
        home = home_call(call)
        via = manager(qso.get("QSL_VIA", ""))
        is_manager = via is not None and via not in (home, call)
        key = (via if is_manager else home, is_manager)
        d = destinations.setdefault(key, {"stations": set(), "qsos": []})
        d["stations"].add(call)
        d["qsos"].append(qso)
    with open(sys.argv[2], "w", newline="", encoding="utf-8") as out:
        w = csv.writer(out, lineterminator="\r\n")
        w.writerow(["call", "name", "address1", "address2", "country", "via", "source", "qsos"])
        for (callsign, is_manager), d in sorted(destinations.items()):
            qsos = sorted(d["qsos"], key=lambda q: (q.get("QSO_DATE", ""), q.get("TIME_ON", "")))
            lines = ["", "", "", ""]
            source = ""
            if not is_manager:
                for q in reversed(qsos):
                    a = address(q)
                    if any(a):
                        lines, source = a, "log"
                        break
            items = ";".join(" ".join(p for p in (qso_date(q), time_on(q), q.get("BAND", "").strip(),
                                                  (q.get("SUBMODE") or q.get("MODE", "")).strip()) if p)
                             for q in qsos)
            w.writerow([" ".join(sorted(d["stations"])) if is_manager else callsign] + lines +
                       [callsign if is_manager else "", source, items])
    print("Wrote %d destinations to %s" % (len(destinations), sys.argv[2]))


if __name__ == "__main__":
    main()
