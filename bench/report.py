#!/usr/bin/env python3
"""Turns the JSON of a nubo-bench run into docs/benchmarks.md: one table with a row per workload,
the median of each engine, and nubo's ratio to the best peer (above 1: nubo is ahead).

    report.py RESULTS.json MACHINE.txt OUTPUT.md
"""
import json
import sys

# nubo-view is nubo's ForEachMatch and nubo-matcher its table-driven matcher alone, both reporting
# positions without result objects; they are nubo, not peers, so they never count as the best peer.
NUBO = ("nubo", "nubo-view", "nubo-matcher")
ENGINES = ["nubo", "nubo-view", "nubo-matcher", "PCRE2", "PCRE2-JIT", "RE2", "Boost", "std::wregex", "flex-Cf", "re2c"]


def medians(results):
    """run name -> its median entry (or the single entry when there were no repetitions)."""
    runs = {}
    for entry in results["benchmarks"]:
        name = entry["run_name"]
        if entry.get("run_type") == "aggregate":
            if entry.get("aggregate_name") == "median":
                runs[name] = entry
        elif name not in runs:
            runs[name] = entry
    return runs


def parse_name(run_name):
    """'Compile/Identifiers/RE2/real_time' -> ('Compile', 'Identifiers', 'RE2')."""
    parts = [p for p in run_name.split("/") if p not in ("real_time", "iterations:1")]
    if parts[0] in ("Compile", "Memory"):
        return parts[0], parts[1], "/".join(parts[2:])
    return "Throughput", parts[0], "/".join(parts[1:])


def to_seconds(entry):
    """CPU time, or wall-clock time for the benchmarks that asked for it (child processes)."""
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[entry["time_unit"]]
    clock = "real_time" if entry["run_name"].endswith("/real_time") else "cpu_time"
    return entry[clock] * scale


def fmt_rate(value):
    return f"{value / 1e6:.1f}" if value >= 1e6 else f"{value / 1e6:.2f}"


def fmt_time(seconds):
    micros = seconds * 1e6
    return f"{micros:.1f}" if micros < 1000 else f"{micros:,.0f}"


def fmt_bytes(count):
    return f"{count / 1024:.1f} KiB" if count >= 1024 else f"{int(count)} B"


def target(kind, number, values):
    """The issue's target for the row and whether nubo meets it: (text, met) or None."""
    nubo = values.get("nubo")
    if nubo is None:
        return None
    if kind == "Throughput" and number in (1, 2, 3, 4, 5, 10):
        peers = [v for e, v in values.items() if e not in NUBO]
        met = bool(peers) and nubo >= max(peers)
        matcher = values.get("nubo-matcher")
        if matcher is None or not peers:
            return "≥ fastest peer", met
        alone = "met" if matcher >= max(peers) else "missed"
        return f"≥ fastest peer (matcher alone: {alone})", met
    if kind == "Throughput" and number in (6, 7, 8):
        if "PCRE2" not in values or "std::wregex" not in values:
            return None
        met = nubo >= values["PCRE2"] and nubo >= 5 * values["std::wregex"]
        return "≥ PCRE2, ≥ 5× std::wregex", met
    if kind == "Throughput" and number == 9 and "flex-Cf" in values:
        return "≥ flex-Cf", nubo >= values["flex-Cf"]
    if kind == "Compile" and number == 9 and "flex-Cf" in values:
        return "≤ flex-Cf", nubo <= values["flex-Cf"]
    if kind == "Compile" and "PCRE2-JIT" in values:
        return "≤ PCRE2-JIT", nubo <= values["PCRE2-JIT"]
    return None


def fmt_ratio(ratio):
    return f"{ratio:.2f}" if ratio >= 0.1 else f"{ratio:.2g}"


def build_rows(results):
    context = results["context"]
    workloads = {}
    for key, value in context.items():
        if key.startswith("workload "):
            number, title, corpus = value.split("|")
            workloads[key[len("workload "):]] = (int(number), title, corpus)
    wrong = {key[len("mismatch "):] for key in context if key.startswith("mismatch ")}

    cells = {}  # (kind, workload) -> {engine: value}
    for run_name, entry in medians(results).items():
        kind, workload, engine = parse_name(run_name)
        if workload == "LexerRestarts" or engine not in ENGINES:
            continue  # the lexer's own tables (lexer_tables)
        if kind == "Throughput":
            unit = "tokens/s" if "tokens/s" in entry else "lines/s" if "lines/s" in entry else "chars/s"
            value = entry[unit]
        elif kind == "Compile":
            value = to_seconds(entry)
        else:
            value = entry["bytes"]
        cells.setdefault((kind, workload), {})[engine] = value

    rows = []
    for (kind, workload), values in cells.items():
        number, title, corpus = workloads.get(workload, (99, workload, ""))
        higher_better = kind == "Throughput"
        if kind == "Throughput":
            unit = "M tokens/s" if workload == "CLexer" else \
                "M lines/s" if "TestHead" in workload else "M chars/s"
            shown = {e: fmt_rate(v) for e, v in values.items()}
            label = f"{number}. {title}"
            order = number
        elif kind == "Compile":
            unit = "µs per compile"
            shown = {e: fmt_time(v) for e, v in values.items()}
            label = f"11. compile: `{workload}`"
            corpus = ""
            order = 11 + number / 100
        else:
            unit = "heap bytes"
            shown = {e: fmt_bytes(v) for e, v in values.items()}
            label = f"12. memory: `{workload}`"
            corpus = ""
            order = 12 + number / 100
        for engine in ENGINES:
            if f"{workload}/{engine}" in wrong:
                shown[engine] = "wrong"
        peers = [v for e, v in values.items() if e not in NUBO and v > 0]
        ratio = "—"
        if "nubo" in values and peers and values["nubo"] > 0:
            best = max(peers) if higher_better else min(peers)
            ratio = fmt_ratio(values["nubo"] / best if higher_better else best / values["nubo"])
        goal = target(kind, number, values)
        goal = "" if goal is None else f"{goal[0]}: {'met' if goal[1] else 'missed'}"
        rows.append((order, label, corpus, unit, shown, ratio, goal))
    rows.sort(key=lambda row: row[0])
    return rows


def lexer_tables(results):
    """The lexer's rows beyond the main table: collecting the tokens of the C lexer into a list, and
    reading a text whose walks run far past their tokens, as it grows."""
    runs = medians(results)
    lines = []
    reading = [(name, runs.get(f"CLexer/{name}")) for name in ("nubo", "nubo-ReadToEnd", "nubo-ToList")]
    if all(entry and "tokens/s" in entry for _, entry in reading):
        base = reading[0][1]["tokens/s"]
        lines += ["", "## Collecting the tokens", "",
                  "The C lexer of workload 9 read to the end through the enumerator (`nubo`), into a fresh",
                  "`List` by `ReadToEnd`, and by `ToList`; M tokens/s and the ratio to the enumerator.", "",
                  "| way | M tokens/s | ÷ enumerator |", "|---|---:|---:|"]
        for name, entry in reading:
            lines.append(f"| `{name}` | {fmt_rate(entry['tokens/s'])} | {entry['tokens/s'] / base:.2f} |")
    sizes = sorted({int(n.split("/")[2]) for n in runs if n.startswith("LexerRestarts/")})
    if sizes:
        engines = [e for e in ("nubo", "re2c") if any(f"LexerRestarts/{e}/{n}" in runs for n in sizes)]
        lines += ["", "## Lexing when walks run past their tokens", "",
                  "Rules `a+b` and `a` over a run of n letters `a`, read to the end: milliseconds per text",
                  "(a longest-match lexer without a memo walks to the end of the run from every token).", "",
                  "| n | " + " | ".join(engines) + " |", "|---:|" + "---:|" * len(engines)]
        for n in sizes:
            cells = []
            for e in engines:
                entry = runs.get(f"LexerRestarts/{e}/{n}")
                cells.append(f"{to_seconds(entry) * 1e3:.3f}" if entry else "—")
            lines.append(f"| {n:,} | " + " | ".join(cells) + " |")
    return lines


def kept_sections(path):
    """The sections of the old page that other scripts write between `<!-- NAME begin -->` and
    `<!-- NAME end -->` (nubo-grep's, the hostile patterns'), kept as they stand."""
    try:
        with open(path) as f:
            text = f.read()
    except OSError:
        return []
    kept = []
    at = 0
    while True:
        begin = text.find("<!-- ", at)
        if begin < 0:
            break
        close = text.find(" begin -->", begin)
        if close < 0:
            break
        name = text[begin + 5:close]
        end_marker = f"<!-- {name} end -->"
        end = text.find(end_marker, close)
        if end < 0:
            break
        kept += ["", text[begin:end + len(end_marker)]]
        at = end + len(end_marker)
    return kept


def main():
    results_path, machine_path, output_path = sys.argv[1:4]
    with open(results_path) as f:
        results = json.load(f)
    with open(machine_path) as f:
        machine = f.read().strip()
    rows = build_rows(results)
    used = [e for e in ENGINES if any(e in row[4] for row in rows)]
    repetitions = results["benchmarks"][0].get("repetitions", 1)
    lines = [
        "# Benchmarks",
        "",
        f"Written by `bench/run` from one run of `nubo-bench`: medians of {repetitions} repetitions,",
        "one thread. Throughput is in millions of wide characters per second (of tokens for the",
        "lexer, of lines for `TestHead`), in CPU time. Compile time is in microseconds of CPU time,",
        "except for flex and re2c, whose generators run as processes and are timed by the clock.",
        "Memory is the heap one compiled object holds (nubo: after its first match, which builds",
        "some tables; PCRE2-JIT: plus its JIT code; flex: its static tables). The ratio column is",
        "nubo's `Search` against the best peer: above 1 nubo is ahead",
        "(faster, or smaller). `—`: the engine cannot express the pattern, or was not measured;",
        "`wrong`: it disagreed with nubo in the correctness check and was left out. The last",
        "column names the speed target nubo is to meet on the row. The README's Benchmarks",
        "section says what each engine is asked to do.",
        "",
        "nubo is measured three ways, so that a user can choose by what a result must be.",
        "`nubo` is `Search`: a `RegexMatch` per match, which owns a copy of its text and outlives",
        "the call, at the price of an object, its counter and a string each. `nubo-view` is",
        "`ForEachMatch`: the same matches, with their captures, visited in place as",
        "`RegexMatchView`s that point into the text, without an allocation per match; it is the",
        "way to read matches once (count, sum, index, copy into your own structures).",
        "`nubo-matcher` is the table-driven matcher alone (`PureInterpretor::Match`), for the",
        "patterns that get it: positions only, as PCRE2 and RE2 report them, the floor of what",
        "the other two cost. Neither `nubo-view` nor `nubo-matcher` is a peer.",
        "",
        "| Workload | Text | Unit | " + " | ".join(used) + " | nubo ÷ best peer | Target |",
        "|---|---|---|" + "---:|" * len(used) + "---:|---|",
    ]
    for _, label, corpus, unit, shown, ratio, goal in rows:
        values = " | ".join(shown.get(e, "—") for e in used)
        lines.append(f"| {label} | {corpus} | {unit} | {values} | {ratio} | {goal} |")
    lines += lexer_tables(results)
    lines += ["", "## Machine", "", machine]
    lines += kept_sections(output_path)
    lines.append("")
    with open(output_path, "w") as f:
        f.write("\n".join(lines))


if __name__ == "__main__":
    main()
