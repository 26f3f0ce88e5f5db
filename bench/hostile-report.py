#!/usr/bin/env python3
"""Writes the results table of the hostile-pattern benchmark into docs/benchmarks.md.

Reads the JSON that `nubo-bench --workloads=Hostile --benchmark_format=json` writes (a file
named on the command line) and replaces the table after the families' table in the section
between `<!-- hostile begin -->` and `<!-- hostile end -->`, and the commit the section names.
Times are CPU microseconds per match; "(limit)" marks an engine that stopped at its limit."""
import json
import re
import subprocess
import sys

ENGINES = ["nubo", "pcre2", "re2"]


def fmt(us):
    if us >= 100:
        return f"{us:.0f}"
    if us >= 10:
        return f"{us:.1f}"
    return f"{us:.2f}"


def table(benchmarks):
    times, peaks, order = {}, {}, []
    for b in benchmarks:
        parts = b["name"].split("/")
        kind, family, engine, length = parts[0], parts[1], parts[2], int(parts[3])
        key = (family, length)
        if key not in order:
            order.append(key)
        if kind == "Hostile":
            scale = {"ms": 1000.0, "us": 1.0, "ns": 0.001}[b["time_unit"]]
            text = fmt(b["cpu_time"] * scale)
            if b.get("stopped", 0):
                text += " (limit)"
            times[(family, length, engine)] = text
        else:
            peaks[(family, length, engine)] = f"{b['peak KiB']:.0f}"
    rows = ["| Family | Length | nubo µs | PCRE2 µs | RE2 µs | nubo KiB | PCRE2 KiB | RE2 KiB |",
            "|---|---:|---:|---:|---:|---:|---:|---:|"]
    for family, length in order:
        cells = [times.get((family, length, e), "—") for e in ENGINES]
        cells += [peaks.get((family, length, e), "—") for e in ENGINES]
        rows.append(f"| {family} | {length} | " + " | ".join(cells) + " |")
    return "\n".join(rows) + "\n"


def main():
    with open(sys.argv[1]) as f:
        benchmarks = json.load(f)["benchmarks"]
    page = "docs/benchmarks.md"
    with open(page) as f:
        text = f.read()
    begin = text.index("<!-- hostile begin -->")
    end = text.index("<!-- hostile end -->")
    section = text[begin:end]
    start = section.index("| Family | Length |")
    stop = section.find("\n\n", start)
    stop = len(section) if stop == -1 else stop + 1
    section = section[:start] + table(benchmarks) + section[stop:]
    commit = subprocess.run(["git", "rev-parse", "--short", "HEAD"], capture_output=True,
                            text=True).stdout.strip()
    section = re.sub(r"Measured at [0-9a-f]+", f"Measured at {commit}", section)
    with open(page, "w") as f:
        f.write(text[:begin] + section + text[end:])


if __name__ == "__main__":
    main()
