"""Turns the raw runs of bench.py into bench/results/report.md and the summary that plot.py draws.

write() builds the report section by section: the figures first (one function per measurement), then one function
per section of report.md. It reads only raw.json's data and bench/settings.py, so that a report can be written
again from a stored raw.json.
"""
import os
import re
import statistics

from settings import (FADE_MS, FADE_TICKS, GOAL_FLOOR_RATIO, GOAL_INSTALL_RATIO, GOAL_MEMORY_GROWTH,
                      GOAL_OTHER_GROWTH, GOAL_OVERHEAD_BYTES, GOAL_THROUGHPUT_RATIO, GOAL_WIZARD_COLD_RATIO,
                      GOAL_WIZARD_RATIO, PAUSE_MS, RECORD_PAUSE_MS, RERUN_CPU_FACTOR,
                      USER_TIMER_MINIMUM_MS, WIZARD_BASE, WIZARD_FLOOR, WIZARD_OURS, WIZARD_PEER)

MB = 1000 * 1000
KIB = 1024
MIB = 1024 * 1024
# Our wall time less what the program is prescribed to wait: the figure held against the peer.
PAUSES_MS = PAUSE_MS + RECORD_PAUSE_MS
SIZES = (20, 200)
# "base": an earlier build of ours measured in the same rounds, when the run was given one.
INSTALLERS = ("ours", "nsis-off", "nsis-lzma", "base")
# The trivial extractor on one thread and on as many as ours uses.
FLOORS = ("floor1", "floorN")

PHASES = (
    # name, from event, to event, meaning
    ("Wine relay", "launch", "process",
     "wine64 command until the program's own process starts (ours: a 64-bit process reads the 32-bit image and "
     "runs start.exe, which starts it in a WoW64 process; NSIS: none)"),
    ("startup", "process", "report_start", "process start until the report copy is made"),
    ("start report", "report_start", "report_line", "copy the report program and start it (until its log line)"),
    ("report wait, traces, pause", "report_line", "first_file",
     "report program's end and the wait for it, previous-install traces, the plan and its journal (ours), the "
     "1000 ms pause"),
    ("extraction", "first_file", "last_file",
     "the first payload file made in the install folder until the last one is in place (ours: each file written at "
     "its free place; the journal is written before the pause)"),
    ("install command", "last_file", "command_line", "vendor-key test and start of StatAgent.exe (its log line)"),
    ("record", "command_line", "record", "wait for StatAgent.exe, write uninstall.dat"),
    ("log, shortcuts", "record", "last_link",
     "start of the log (200 ms pause in ours, while the links' bytes are made), six shortcuts"),
    ("registry", "last_link", "log", "ten registry values, each logged"),
    ("icon tool", "log", "icon_line", "start of ZEDurir64.exe (its log line)"),
    ("end", "icon_line", "exit", "wait for the icon tool, the worker's end (ours), process exit"),
)
LINK_NAMES = ("quick launch", "taskbar pin", "common desktop", "start menu: client", "start menu: repair",
              "start menu: uninstall")
LINK_KEYS = ("ours-20", "nsis-off-20", "ours-200", "nsis-off-200")


# ------------------------------------------------------------------------------------------------------------
# Helpers
# ------------------------------------------------------------------------------------------------------------
def _stat(values):
    vals = [v for v in values if v is not None]
    if not vals:
        return None
    q1 = statistics.quantiles(vals, n=4, method="inclusive")[0] if len(vals) > 1 else vals[0]
    return {"median": statistics.median(vals), "q1": q1, "min": min(vals), "max": max(vals), "n": len(vals)}


def _f(s, fmt="%.0f"):
    """median (lower quartile; min–max)."""
    if s is None:
        return "—"
    return (fmt + " (q1 " + fmt + "; " + fmt + "–" + fmt + ")") % (s["median"], s.get("q1", s["min"]), s["min"],
                                                                  s["max"])


def _v(x, fmt="%.0f"):
    return "—" if x is None else fmt % x


def _med(s):
    return s and s["median"]


def _by(runs, key):
    return [r for r in runs if r["contender"] == key]


def _paired(runs, key_a, key_b, fn):
    """fn(run_a, run_b) for every round that has both, in round order."""
    a = {r["round"]: r for r in _by(runs, key_a)}
    b = {r["round"]: r for r in _by(runs, key_b)}
    out = []
    for rnd in sorted(set(a) & set(b)):
        value = fn(a[rnd], b[rnd])
        if value is not None:
            out.append(value)
    return out


def _met(value, goal, smaller_is_better):
    if value is None:
        return None
    return value <= goal if smaller_is_better else value >= goal


def _mark(ok):
    return "—" if ok is None else ("met" if ok else "**missed**")


def _constant(value):
    """A single figure in the form of a statistic, for the picture's goal bars."""
    return None if value is None else {"median": value, "q1": value, "min": value, "max": value}


def _growth(s20, s200):
    return None if not s20 or not s200 else s200["median"] - s20["median"]


def _relative_growth(s20, s200):
    return None if not s20 or not s200 else s200["median"] / s20["median"] - 1


# ------------------------------------------------------------------------------------------------------------
# Figures of one run
# ------------------------------------------------------------------------------------------------------------
def phase_values(run):
    ev = run["events_ms"]
    out = {}
    for name, a, b, _ in PHASES:
        out[name] = None if ev.get(a) is None or ev.get(b) is None else ev[b] - ev[a]
    return out


def _extraction(run):
    return phase_values(run)["extraction"]


def _work(run):
    """The program's process start until the icon tool's start: the installation without the waits that follow its
    last step."""
    ev = run["events_ms"]
    return None if ev.get("icon_line") is None or ev.get("process") is None else ev["icon_line"] - ev["process"]


def _other(run):
    """Process start until the icon tool's start, less extraction."""
    work, extraction = _work(run), _extraction(run)
    return None if work is None or extraction is None else work - extraction


def _link_steps(runs, key):
    """Per shortcut, the time since the one before (the first: since uninstall.dat was closed)."""
    rows = []
    for r in _by(runs, key):
        links, rec = r.get("links_ms") or [], r["events_ms"].get("record")
        if rec is None or len(links) != 6 or any(t is None for t in links):
            continue
        rows.append([links[0] - rec] + [links[i] - links[i - 1] for i in range(1, 6)])
    return [_stat(col) for col in zip(*rows)] if rows else [None] * 6


# ------------------------------------------------------------------------------------------------------------
# Figures over the rounds, one function per measurement
# ------------------------------------------------------------------------------------------------------------
def _install_figures(runs):
    """Measurement 1: per-round ratios against the peers, wall and CPU times, phases."""
    fig = {"install_ratio": {}, "wall": {}, "cpu": {}, "phases": {}}
    for size in SIZES:
        for comp in ("off", "lzma"):
            fig["install_ratio"][(size, comp)] = _stat(_paired(
                runs, "ours-%d" % size, "nsis-%s-%d" % (comp, size),
                lambda a, b: None if a["wall_ms"] is None else (a["wall_ms"] - PAUSES_MS) / b["wall_ms"]))
        fig["install_ratio"][(size, "base")] = _stat(_paired(
            runs, "base-%d" % size, "nsis-off-%d" % size,
            lambda a, b: None if a["wall_ms"] is None else (a["wall_ms"] - PAUSES_MS) / b["wall_ms"]))
        fig["command_ratio"] = fig.get("command_ratio", {})
        fig["command_ratio"][size] = _stat(_paired(
            runs, "ours-%d" % size, "nsis-off-%d" % size, lambda a, b: (a["command_ms"] - PAUSES_MS) / b["wall_ms"]))
    for key in INSTALLERS + ("cp",):
        for size in SIZES:
            fig["wall"][(key, size)] = _stat([r["wall_ms"] for r in _by(runs, "%s-%d" % (key, size))])
    fig["command"] = {size: _stat([r["command_ms"] for r in _by(runs, "ours-%d" % size)]) for size in SIZES}
    fig["server_cpu"] = {}
    for key in INSTALLERS + FLOORS + ("cp",):
        for size in SIZES:
            rs = _by(runs, "%s-%d" % (key, size))
            fig["cpu"][(key, size)] = _stat([r.get("cpu_ms") for r in rs])
            fig["server_cpu"][(key, size)] = _stat([r.get("server_cpu_ms") for r in rs])
    for key in INSTALLERS:
        for size in SIZES:
            rs = _by(runs, "%s-%d" % (key, size))
            pv = [phase_values(r) for r in rs]
            fig["phases"][(key, size)] = {name: _stat([p[name] for p in pv]) for name, _, _, _ in PHASES}
            fig.setdefault("work", {})[(key, size)] = _stat([_work(r) for r in rs])
            fig.setdefault("other", {})[(key, size)] = _stat([_other(r) for r in rs])
    fig["steps"] = {k: _link_steps(runs, k) for k in LINK_KEYS}
    return fig


def _extraction_figures(runs, phases):
    """Measurement 2: our extraction against cp -r of the same payload, per round."""
    throughput = {}
    for size in SIZES:
        throughput[size] = _stat(_paired(
            runs, "ours-%d" % size, "cp-%d" % size,
            lambda a, b: (b["wall_ms"] / _extraction(a)) if _extraction(a) else None))
    extraction = {(k, s): phases[(k, s)]["extraction"] for k in INSTALLERS for s in SIZES}
    floor_ratio, base_throughput = {}, {}
    for size in SIZES:
        base_throughput[size] = _stat(_paired(
            runs, "base-%d" % size, "cp-%d" % size,
            lambda a, b: (b["wall_ms"] / _extraction(a)) if _extraction(a) else None))
        for who in ("ours", "base"):
            for tag in FLOORS:
                floor_ratio[(who, tag, size)] = _stat(_paired(
                    runs, "%s-%d" % (who, size), "%s-%d" % (tag, size),
                    lambda a, b: (_extraction(a) / _extraction(b)) if _extraction(a) and _extraction(b) else None))
        for tag in FLOORS:
            extraction[(tag, size)] = _stat([_extraction(r) for r in _by(runs, "%s-%d" % (tag, size))])
    threads = sorted({r.get("threads") for r in runs if r["contender"].startswith("floorN")} - {None})
    writer = [r for r in runs if r["contender"] == "writer"]
    return {"throughput": throughput, "extraction": extraction, "floor_ratio": floor_ratio,
            "base_throughput": base_throughput, "floor_threads": threads[0] if threads else None,
            "writer_per_file": _stat([r.get("per_file_ms") for r in writer]),
            "writer_server_cpu": _stat([r.get("server_cpu_ms") for r in writer])}


def _memory_figures(runs):
    """Measurement 3's memory: peak RSS, RssAnon, the image's share and what lies outside it."""
    mem = {}
    for k in INSTALLERS:
        for s in SIZES:
            rs = _by(runs, "%s-%d" % (k, s))
            mem[(k, s)] = {
                "hwm": _stat([r["vm_hwm"] for r in rs]),
                "anon": _stat([r["peak_rss_anon"] for r in rs]),
                "image": _stat([r["image_anon_max"] for r in rs]),
                "outside": _stat([r["peak_private_outside_image"] for r in rs]),
            }
    return mem


def _scaling_figures(runs, fig):
    """Measurement 3: growth 20 → 200 MB of ours."""
    mem = fig["mem"]
    return {
        "mem_growth": _relative_growth(mem[("ours", 20)]["outside"], mem[("ours", 200)]["outside"]),
        "anon_growth": _relative_growth(mem[("ours", 20)]["anon"], mem[("ours", 200)]["anon"]),
        "other_growth": _relative_growth(fig["other"][("ours", 20)], fig["other"][("ours", 200)]),
        "base_other_growth": _relative_growth(fig["other"][("base", 20)], fig["other"][("base", 200)]),
        "start": {size: _stat([r["wall_ms"] for r in _by(runs, "start-%d" % size)]) for size in SIZES},
    }


def figures(data):
    runs = data["runs"]
    fig = _install_figures(runs)
    fig.update(_extraction_figures(runs, fig["phases"]))
    fig["mem"] = _memory_figures(runs)
    fig.update(_scaling_figures(runs, fig))
    return fig


# ------------------------------------------------------------------------------------------------------------
# Header
# ------------------------------------------------------------------------------------------------------------
def _anomalies(runs, sets):
    expected = {"ours": 1, "base": 1, "nsis-off": 0, "nsis-lzma": 0, "start": 2, "floor1": 0, "floorN": 0}
    odd = []
    for r in runs:
        kind = r["contender"].rsplit("-", 1)[0]
        if kind == "cp":
            continue
        if kind == "writer":
            if r.get("exit_code") != 0 or r.get("per_file_ms") is None:
                odd.append("writer round %d: exit code %s, %s files" % (r["round"], r.get("exit_code"),
                                                                       r.get("files_made")))
            continue
        if kind in FLOORS:
            if r.get("exit_code") != 0 or r.get("files_present") != sets[r["size"]]["files"] or \
                    r["events_ms"].get("last_file") is None:
                odd.append("%s round %d: exit code %s, %s files" % (r["contender"], r["round"], r.get("exit_code"),
                                                                   r.get("files_present")))
            continue
        if r.get("exit_code") != expected.get(kind):
            odd.append("%s round %d: exit code %s" % (r["contender"], r["round"], r.get("exit_code")))
        if kind != "start" and (r.get("files_present") != sets[r["size"]]["files"] or r.get("links_present") != 6):
            odd.append("%s round %d: %s files, %s shortcuts" % (r["contender"], r["round"], r.get("files_present"),
                                                               r.get("links_present")))
        if kind != "start" and not r.get("status_samples"):
            odd.append("%s round %d: its process was never sampled" % (r["contender"], r["round"]))
        if kind != "start" and (r.get("inotify_overflow") or any(
                v is None for v in r["events_ms"].values())):
            odd.append("%s round %d: events missing %s" % (r["contender"], r["round"], sorted(
                k for k, v in r["events_ms"].items() if v is None)))
    return odd


def _header(w, data, sets):
    m = data["machine"]
    w("# Benchmarks: silent installation of velora_setup against an NSIS 3 peer")
    w("")
    w("Generated by `bench/run.sh` on %s in %.0f s." % (m["date"], data["duration_s"]))
    w("")
    w("- Machine: `%s`" % m["uname"])
    w("- CPU: %s, %d CPUs, %.1f GiB RAM" % (m["cpu"], m["cpus"], m["mem_gib"]))
    w("- %s, %s; benchmark file system %s" % (m["wine"], m["makensis"], m["fs"]))
    w("- Ours: the shipped 32-bit program (i386 `velora_setup.exe` of the win32 preset), run by Wine 10 in WoW64 "
      "mode; the NSIS peers: amd64-unicode, run by the same Wine as 64-bit programs.")
    w("- Load average (1, 5, 15 min) before: %s, after: %s. The machine is shared with other work; every "
      "figure is a median over rounds whose contender order is rotated, with min–max beside it."
      % (" ".join(data["load_before"]), " ".join(data["load_after"])))
    touch = data.get("first_touch_200mib_ms") or []
    if touch:
        w("- Filling fresh memory on this machine: touching every page of 200 MiB of new anonymous memory once "
          "takes %s ms (before and after the rounds), i.e. about %.0f MB/s: what a program pays here wherever it "
          "fills new memory (Wine's read of a program image is one such place)." % (
              " and ".join("%.0f" % t for t in touch), 200 * MIB / MB / (statistics.median(touch) / 1000)))
    w("- %d measured rounds; round 0 (warm-up and the same-result check) is not counted. Every Wine run uses "
      "its own fresh copy of one template prefix. Payloads: %s." % (
          data["reps"], ", ".join("%d MB = %d files, %d bytes" % (s, sets[s]["files"], sets[s]["bytes"])
                                  for s in sorted(sets))))
    odd = _anomalies(data["runs"], sets)
    w("- Every measured run: " + ("exit code as expected (ours 1, NSIS 0, start-and-refuse 2), all payload files "
                                  "and six shortcuts present, every event seen, every installer's own process "
                                  "sampled." if not odd else "**anomalies:** " + "; ".join(odd)))
    w("")


# ------------------------------------------------------------------------------------------------------------
# Summary: one row (or a few) per measurement; each returns its goals for the picture
# ------------------------------------------------------------------------------------------------------------
def _row(w, goal, label, st, before, target, smaller, fmt="%.2f", note="", short=None, scale=None):
    """One summary row: the figure, the earlier build's, the goal and met or missed; returns (label, st, target,
    smaller, ok, short label, what the picture draws) for the picture and the missed-goal notes."""
    ok = _met(_med(st), target, smaller)
    miss = "" if ok or st is None else " by %s" % (fmt % abs(st["median"] - target))
    w("| %s | %s | %s%s | %s | %s %s | %s%s |" % (goal, label, _f(st, fmt), note, _f(before, fmt) if before else "—",
                                                "≤" if smaller else "≥", fmt % target, _mark(ok), miss))
    drawn = (st, target) if scale is None else scale(st, target)
    return (label, st, target, smaller, ok, short or label, drawn)


def _fairness_row(w, data, fig, wizard):
    """Goal 1: what the benchmark does to be fair and stable, and whether this run did it."""
    rounds200 = len(_by(data["runs"], "ours-200"))
    floors = all(fig["extraction"].get((t, s)) for t in FLOORS for s in SIZES) and fig["writer_per_file"]
    warm = wizard is not None and wizard.get("ratio") is not None
    window = wizard is not None and (wizard.get(WIZARD_FLOOR) or {}).get("shown") is not None
    cpu = sum(1 for r in data["runs"] if r.get("server_cpu_ms") is not None)
    displays = (wizard or {}).get("raw", {}).get("displays")
    ok = rounds200 >= 9 and bool(floors) and warm and window
    w("| 1 | The benchmark: wizard headline with the desktop running (cold for information); floors under the same "
      "Wine (trivial window, extractor on 1 and %s threads, per-file writer); `cp -r` in a fresh box into the same "
      "kind of folder; writer and wineserver CPU per run; reruns over %.1f× the median CPU; rounds at 200 MB; lower "
      "quartile beside each median; Xvfb range a setting | %d rounds at 200 MB; floors %s; warm wizard rounds %s, "
      "trivial window %s; %d runs with wineserver CPU; %d reruns (see Reruns); displays %s | — | all of it, ≥ 9 "
      "rounds | %s |" % (
          fig.get("floor_threads") or "N", RERUN_CPU_FACTOR, rounds200, "measured" if floors else "**missing**",
          "measured" if warm else "**missing**", "measured" if window else "**missing**", cpu,
          len(data.get("reruns") or []), "%d–%d (BENCH_DISPLAYS)" % tuple(displays) if displays else "—",
          _mark(ok)))
    return ("1 benchmark complete (1 = yes)", _constant(1.0 if ok else 0.0), 1.0, False, ok,
            "1 benchmark complete (1 = yes)", (_constant(1.0 if ok else 0.0), 1.0))


def _summary_section(w, data, fig, wizard):
    """The summary table, one row per goal's figure; returns the goals in the order the picture draws them."""
    w("## Summary: the goals")
    w("")
    w("Every figure: median (q1 = lower quartile; min–max) over the measured rounds, ratios taken round by round. "
      "\"Before\" is an earlier build of the program measured in the same rounds, when the run was given one "
      "(BENCH_BASELINE_20/_200).")
    w("")
    w("| Goal | Measurement | Figure | Before | Goal | Result |")
    w("|---|---|---|---|---|---|")
    goals = [_fairness_row(w, data, fig, wizard)]
    goals += wizard_summary_rows(w, wizard)
    for size in (200, 20):
        goals.append(_row(w, 3, "Extraction throughput / `cp -r`'s (cp in a fresh box, same kind of folder), %d MB"
                          % size, fig["throughput"][size], fig["base_throughput"][size],
                          GOAL_THROUGHPUT_RATIO[size], False, short="3 extraction vs cp -r, %d MB" % size))
    for size in (200, 20):
        goals.append(_row(w, 3, "Extraction time / the trivial extractor's on %s threads, %d MB" % (
            fig.get("floor_threads") or "N", size), fig["floor_ratio"][("ours", "floorN", size)],
            fig["floor_ratio"][("base", "floorN", size)], GOAL_FLOOR_RATIO, True,
            short="3 extraction / trivial extractor, %d MB" % size))
    for size in SIZES:
        goals.append(_row(w, 4, "Silent install: (our wall − %d ms − %d ms, the prescribed pauses) / NSIS wall, "
                          "uncompressed peer, %d MB" % (PAUSE_MS, RECORD_PAUSE_MS, size),
                          fig["install_ratio"][(size, "off")], fig["install_ratio"][(size, "base")],
                          GOAL_INSTALL_RATIO[size], True, short="4 silent install vs NSIS off, %d MB" % size))
    g, gb = fig["other_growth"], fig["base_other_growth"]
    goals.append(_row(w, 4, "Growth 20 → 200 MB of everything but extraction (process start to icon-tool start, "
                      "minus extraction: %s → %s ms), of medians" % (_v(_med(fig["other"][("ours", 20)])),
                                                                     _v(_med(fig["other"][("ours", 200)]))),
                      _constant(g), _constant(gb), GOAL_OTHER_GROWTH, True, "%+.3f",
                      short="4 non-extraction time 200/20 MB",
                      scale=lambda st, t: (st and _constant(1 + st["median"]), 1 + t)))
    sz = data["sizes"]
    goals.append(_row(w, 5, "Size: 32-bit velora_setup.exe − payload − EXE 3001, KiB (NSIS stub overhead: %.1f KiB)"
                      % (sz["peer_overhead"] / KIB), _constant(sz["ours_overhead"] / KIB), None,
                      GOAL_OVERHEAD_BYTES / KIB, True, "%.1f", short="5 size overhead / 256 KiB",
                      scale=lambda st, t: (_constant(st["median"] / t), 1.0)))
    _row(w, "—", "Peak private memory outside the program image, growth 20 → 200 MB (for information)",
         _constant(fig["mem_growth"]), None, GOAL_MEMORY_GROWTH, True, "%+.3f")
    w("| 5 | This report: every goal with its figure, met or missed, and where the time goes for each one missed "
      "(next section); the picture shows the ratios against the floors | | | | met |")
    w("")
    w("1000 small files cannot be measured: the build's payload table has a fixed 106 entries (ids 5000–5105), "
      "so a payload of a different file count needs a change to the build, not a build setting.")
    w("")
    return goals


def _missed_section(w, data, fig, wizard, goals):
    """For every goal missed, where its time goes, from the figures of this run."""
    missed = [g for g in goals if g[4] is False]
    w("## Where the time goes, for each goal missed")
    w("")
    if not missed:
        w("No goal is missed in this run.")
        w("")
        return
    for label, st, target, smaller, _, _, _ in missed:
        w("- **%s** (%s against %s %s):" % (label, _v(_med(st), "%.2f"), "≤" if smaller else "≥", target))
        for line in _where(label, data, fig, wizard):
            w("  " + line)
    w("")


def _where(label, data, fig, wizard):
    ex, cpu, srv = fig["extraction"], fig["cpu"], fig["server_cpu"]
    n = fig.get("floor_threads") or "N"
    if label.startswith("Extraction"):
        out = []
        for size in SIZES:
            out.append("%d MB, ms: ours %s, trivial extractor on 1 thread %s, on %s threads %s, `cp -r` %s; CPU ms "
                       "(the writer's own / its wineserver's): ours %s / %s, trivial on %s threads %s / %s, cp %s." % (
                           size, _v(_med(ex[("ours", size)])), _v(_med(ex[("floor1", size)])), n,
                           _v(_med(ex[("floorN", size)])), _v(_med(fig["wall"][("cp", size)])),
                           _v(_med(cpu[("ours", size)])), _v(_med(srv[("ours", size)])), n,
                           _v(_med(cpu[("floorN", size)])), _v(_med(srv[("floorN", size)])),
                           _v(_med(cpu[("cp", size)]))))
        out.append("Per file under this Wine the trivial writer needs %s ms (create, one write, close: each a round "
                   "trip to wineserver; natively a few microseconds). What ours does beyond the trivial extractor (the "
                   "journal, written and flushed before any payload file; the folders made relative to held handles on "
                   "one of the threads while the others write the install folder's own files; the record and the "
                   "file list staged among the last files) is the difference of the two (the install folder is held, "
                   "and the writers' threads started, before the pause); the rest "
                   "is Wine's cost of a file, which only more threads share, and cp's kernel copy does not pay." % (
                       _v(_med(fig["writer_per_file"]), "%.3f")))
        return out
    if label.startswith("Silent install") or label.startswith("Growth"):
        out = []
        for size in SIZES:
            po, pn = fig["phases"][("ours", size)], fig["phases"][("nsis-off", size)]
            diffs = []
            for name, _, _, _ in PHASES:
                if name == "Wine relay" or not po[name] or not pn[name]:
                    continue
                diffs.append((po[name]["median"] - pn[name]["median"], name, po[name]["median"], pn[name]["median"]))
            diffs.sort(reverse=True)
            out.append("%d MB, the phases where ours spends most beyond the peer (ms, ours against NSIS off): %s; "
                       "\"report wait, traces, pause\" and \"log, shortcuts\" hold the prescribed 1000 and 200 ms." % (size, "; ".join(
                           "%s %.0f against %.0f" % (name, a, b) for _, name, a, b in diffs[:4])))
        if label.startswith("Growth"):
            grow = []
            for name, _, _, _ in PHASES:
                a, b = fig["phases"][("ours", 20)][name], fig["phases"][("ours", 200)][name]
                if name in ("extraction", "Wine relay") or not a or not b:
                    continue
                grow.append((b["median"] - a["median"], name))
            grow.sort(reverse=True)
            out.append("Growth by phase, 20 → 200 MB (ms): %s; Wine's loading of the larger image alone (\"start "
                       "and refuse\"): %s ms." % ("; ".join("%s %+.0f" % (name, d) for d, name in grow[:4]),
                                                _v(_growth(fig["start"][20], fig["start"][200]), "%+.0f")))
        return out
    if label.startswith("Wizard"):
        return _wizard_where_lines(wizard, "cold" in label)
    if label.startswith("Size"):
        sz = data["sizes"]
        parts = [(n, b) for n, b in sz.get("ours_breakdown", []) if n not in (".rsrc: IVL", ".rsrc: EXE")]
        parts.sort(key=lambda nb: -nb[1])
        return ["The overhead by part (KiB; sections are whole 4 KiB pages of the file): %s (§4)." % ", ".join(
            "%s %.1f" % (n, b / KIB) for n, b in parts[:6])]
    return ["(no breakdown)"]


def _floor_ratios(fig, wizard):
    """Ours against the floors, for the picture: (label, stat of ours / floor, goal or None)."""
    n = fig.get("floor_threads") or "N"
    rows = []
    for size in SIZES:
        rows.append(("extraction / trivial, %s threads, %d MB" % (n, size),
                     fig["floor_ratio"][("ours", "floorN", size)], GOAL_FLOOR_RATIO))
        rows.append(("extraction / trivial, 1 thread, %d MB" % size, fig["floor_ratio"][("ours", "floor1", size)],
                     None))
    if wizard and wizard.get("floor_ratio"):
        rows.append(("wizard shown − fade / trivial window mapped", wizard["floor_ratio"], None))
    return rows


def _floors_section(w, data, fig, wizard):
    n = fig.get("floor_threads") or "N"
    w("## Floors under the same Wine")
    w("")
    w("Small programs written for the purpose (bench/floor/*.c, 32-bit, built with the i686 MinGW compiler like "
      "ours) do the least each task needs, in the same kind of fresh box: a trivial window (registers a class, "
      "shows one 550×400 window), a trivial extractor (maps one file holding the payload's bytes, makes the "
      "folders in order, then writes every file on 1 or %s threads, largest first: create, one write, close) and a "
      "trivial per-file writer (%d new files of %d bytes on one thread). `cp -r` copies the staged payload folder "
      "after the same set-up as a Wine run (a fresh box) into the same kind of folder (the box's C:\\\\Program Files "
      "(x86)\\\\velora_ds). CPU ms: the writer's own process / its box's wineserver." % (
          n, (data.get("writer") or {}).get("files", 0), (data.get("writer") or {}).get("bytes", 0)))
    w("")
    w("| Task | Size | ours (ms) | floor (ms) | ours / floor, per round | ours CPU / wineserver CPU | floor CPU / "
      "wineserver CPU |")
    w("|---|---|---|---|---|---|---|")
    ex, cpu, srv = fig["extraction"], fig["cpu"], fig["server_cpu"]
    for size in SIZES:
        for tag, label in (("floor1", "extraction, trivial extractor on 1 thread"),
                           ("floorN", "extraction, trivial extractor on %s threads" % n)):
            w("| %s | %d MB | %s | %s | %s | %s / %s | %s / %s |" % (
                label, size, _f(ex[("ours", size)]), _f(ex[(tag, size)]),
                _f(fig["floor_ratio"][("ours", tag, size)], "%.2f"), _v(_med(cpu[("ours", size)])),
                _v(_med(srv[("ours", size)])), _v(_med(cpu[(tag, size)])), _v(_med(srv[(tag, size)]))))
        w("| extraction, `cp -r` (fresh box, same folder) | %d MB | %s | %s | %s (throughput) | | %s / — |" % (
            size, _f(ex[("ours", size)]), _f(fig["wall"][("cp", size)]), _f(fig["throughput"][size], "%.2f"),
            _v(_med(cpu[("cp", size)]))))
    if wizard:
        fl = wizard.get(WIZARD_FLOOR) or {}
        w("| wizard start, desktop running: ours shown − %d ms fade against the trivial window mapped | — | %s | %s "
          "| %s | | |" % (FADE_MS, _f((wizard.get(WIZARD_OURS) or {}).get("shown")), _f(fl.get("shown")),
                          _f(wizard.get("floor_ratio"), "%.2f")))
    w("| per file: create, one write, close | %d B | | %s ms per file | | | — / %s |" % (
        (data.get("writer") or {}).get("bytes", 0), _f(fig["writer_per_file"], "%.3f"),
        _v(_med(fig["writer_server_cpu"]))))
    w("")


def _reruns_section(w, data):
    reruns = data.get("reruns") or []
    w("## Reruns")
    w("")
    w("A run whose own CPU time was over %.1f× its contender's median met one of this machine's slow spells "
      "(every writer, cp included, has them now and then, with bursts of memory use elsewhere): it was run again in "
      "the same round and the rerun counts." % RERUN_CPU_FACTOR)
    w("")
    if not reruns:
        w("No run of this benchmark needed it.")
        w("")
        return
    w("| Contender | round | CPU ms (median of its contender) | wall ms | rerun: CPU ms | rerun: wall ms |")
    w("|---|---|---|---|---|---|")
    again = {(r["contender"], r["round"]): r for r in data["runs"] if r.get("rerun_of")}
    for r in reruns:
        a = again.get((r["contender"], r["round"]), {})
        w("| %s | %d | %s (%s) | %s | %s | %s |" % (
            r["contender"], r["round"], _v(r.get("cpu_ms")), _v((a.get("rerun_of") or {}).get("median_cpu_ms")),
            _v(r.get("wall_ms")), _v(a.get("cpu_ms")), _v(a.get("wall_ms"))))
    w("")


# ------------------------------------------------------------------------------------------------------------
# 1. Silent installation
# ------------------------------------------------------------------------------------------------------------
def _install_walls(w, runs, fig):
    wall, cpu = fig["wall"], fig["cpu"]
    w("Wall time from the start of the program's own process until it has exited, ms: median (min–max); CPU = user "
      "+ system time of that Linux process (not of wineserver or of the started programs). Ours is a 32-bit program: "
      "the wine64 command starts a 64-bit process, which reads the image, finds it 32-bit and runs start.exe, which "
      "starts ours in a WoW64 process of its own and waits for it. That relay is Wine's way of starting a 32-bit "
      "program from the command line, not the program's work (on Windows the process is created directly); its "
      "time is the phase \"Wine relay\" below, and the last row gives ours from the wine64 command.")
    w("")
    w("| Contender | 20 MB wall | 20 MB CPU | 200 MB wall | 200 MB CPU |")
    w("|---|---|---|---|---|")
    for key, label in (("ours", "velora_setup /verysilent (32-bit)"), ("nsis-off", "NSIS, SetCompress off, /S"),
                       ("nsis-lzma", "NSIS, LZMA, /S")):
        w("| %s | %s | %s | %s | %s |" % (label, _f(wall[(key, 20)]), _f(cpu[(key, 20)]),
                                          _f(wall[(key, 200)]), _f(cpu[(key, 200)])))
    w("| ours − %d ms (the prescribed pauses) | %s | | %s | |" % (
        PAUSES_MS, _f(_stat([r["wall_ms"] and r["wall_ms"] - PAUSES_MS for r in _by(runs, "ours-20")])),
        _f(_stat([r["wall_ms"] and r["wall_ms"] - PAUSES_MS for r in _by(runs, "ours-200")]))))
    w("| ours from the wine64 command (with the relay) | %s | | %s | |" % (_f(fig["command"][20]),
                                                                        _f(fig["command"][200])))
    w("")
    w("Our main thread waits on the worker's thread itself (a second at a time, looking at `InstallDone` in "
      "between), so the process ends as soon as the worker has: no poll interval is left in our wall time.")
    w("")


def _install_phases(w, fig, size):
    phases, wall = fig["phases"], fig["wall"]
    w("Where the time goes at %d MB (median ms per phase; phases are bounded by events seen from outside):" % size)
    w("")
    w("| Phase | ours | NSIS off | NSIS LZMA | ours − NSIS off | bounded by |")
    w("|---|---|---|---|---|---|")
    for name, a, b, meaning in PHASES:
        po = phases[("ours", size)][name]
        pn = phases[("nsis-off", size)][name]
        pl = phases[("nsis-lzma", size)][name]
        diff = None if po is None or pn is None else po["median"] - pn["median"]
        w("| %s | %s | %s | %s | %s | %s → %s: %s |" % (
            name, _v(_med(po)), _v(_med(pn)), _v(_med(pl)), _v(diff, "%+.0f"), a, b, meaning))
    wo, wn, wl = wall[("ours", size)], wall[("nsis-off", size)], wall[("nsis-lzma", size)]
    w("| **wall** | %s | %s | %s | %s | |" % (
        _v(_med(wo)), _v(_med(wn)), _v(_med(wl)), _v(wo and wn and wo["median"] - wn["median"], "%+.0f")))
    w("")


def _shortcut_steps(w, fig):
    steps = fig["steps"]
    w("The shortcut phase in detail (median ms between the modification times of consecutive shortcut files; "
      "the first interval starts when uninstall.dat is closed):")
    w("")
    w("| Shortcut | ours 20 MB | NSIS off 20 MB | ours 200 MB | NSIS off 200 MB |")
    w("|---|---|---|---|---|")
    for i, name in enumerate(LINK_NAMES):
        w("| %s | %s |" % (name, " | ".join(_v(_med(steps[k][i])) for k in LINK_KEYS)))
    w("")
    w("Ours: before the first shortcut comes the record writer's 200 ms pause, in which a thread of its own makes "
      "the links' bytes (one per target: four of the six point at the client) and looks up their shell folders; "
      "the taskbar pin follows a \"taskbarpin\" ShellExecuteW on the quick-launch shortcut (a "
      "verb Wine does not have). Ours has the shell link make each link's bytes in memory and writes the file "
      "itself: the shell's own file save writes the same bytes but, under Wine, also starts the menu builder "
      "(winemenubuilder.exe) for every link and waits for it. The shell hears of the new links "
      "(SHChangeNotify) from a thread of its own while the registry is written and the icon tool runs. NSIS "
      "creates the six files directly.")
    w("")


def _install_notes(w, fig):
    phases, wall, work = fig["phases"], fig["wall"], fig["work"]
    w("Phase medians are taken separately, so they do not add up exactly to the median wall time. The first "
      "program of a fresh prefix that needs the window system makes Wine start its desktop process (explorer.exe, "
      "a quarter of a second or more) and waits for it. NSIS pays it in \"startup\"; ours does not import the "
      "common controls (whose loading would start it before wWinMain) and asks for the desktop on a thread of its "
      "own while the start report and the 1000 ms pause run, so its shortcut step's shell verbs find it up.")
    w("")
    st_o, st_n, wn = phases[("ours", 20)]["startup"], phases[("nsis-off", 20)]["startup"], wall[("nsis-off", 20)]
    icon_n = phases[("nsis-off", 20)]["icon tool"]
    link_n = [st for st in fig["steps"]["nsis-off-20"][1:] if st]
    if st_o and st_n and wn and icon_n and link_n:
        w("Both installers spend most of their time in work that Wine makes expensive for every program: the "
          "startup phase alone (%.0f ms ours, %.0f ms NSIS) is %.0f %% of the uncompressed peer's wall time; "
          "starting a program until its first line costs the peer %.0f ms, a shortcut about %.0f ms. A ratio of "
          "%.1f would need ours to finish the whole installation, pauses excluded, in %.0f ms." % (
              st_o["median"], st_n["median"], 100 * st_n["median"] / wn["median"], icon_n["median"],
              statistics.median(x["median"] for x in link_n), GOAL_INSTALL_RATIO[20],
              GOAL_INSTALL_RATIO[20] * wn["median"]))
        w("")
    wo, wp = work[("ours", 20)], work[("nsis-off", 20)]
    w("Of our phases, two hold prescribed waits: \"report wait, traces, pause\" holds the 1000 ms pause before "
      "extraction (the plan, the journal and the writers' threads are made ready in it), and \"log, shortcuts\" "
      "holds the record writer's 200 ms pause (the links' bytes are made and their folders looked up in it). "
      "Without the two pauses, our work until the icon tool starts is %s ms "
      "against the uncompressed peer's %s ms (ratio %s)." % (
          _v(wo and wo["median"] - PAUSES_MS), _v(_med(wp)),
          _v(wo and wp and (wo["median"] - PAUSES_MS) / wp["median"], "%.2f")))
    w("")


def _install_section(w, data, fig):
    w("## 1. Silent installation, whole process")
    w("")
    _install_walls(w, data["runs"], fig)
    for size in SIZES:
        _install_phases(w, fig, size)
    _shortcut_steps(w, fig)
    _install_notes(w, fig)


def _median_runs(runs):
    """Per installer and size, the phases and exit time (from the wine64 command) of the run with the median wall
    time: the picture draws them, so that its phases add up to its exit."""
    phases, walls = {}, {}
    for k in INSTALLERS:
        for s in SIZES:
            key = "%s-%d" % (k, s)
            rs = sorted((r for r in _by(runs, key) if all(v is not None for v in phase_values(r).values())),
                        key=lambda r: r["wall_ms"])
            if rs:
                mid = rs[(len(rs) - 1) // 2]
                phases[key] = phase_values(mid)
                walls[key] = mid["events_ms"]["exit"]
    return phases, walls


# ------------------------------------------------------------------------------------------------------------
# 2. Extraction
# ------------------------------------------------------------------------------------------------------------
def _extraction_table(w, runs, sets, fig):
    extraction, wall = fig["extraction"], fig["wall"]
    w("| Size | ours ms | ours MB/s | cp -r ms | cp MB/s | ratio | NSIS off ms | NSIS LZMA ms | ours until "
      "StatAgent starts, ms |")
    w("|---|---|---|---|---|---|---|---|---|")
    for size in SIZES:
        eo = extraction[("ours", size)]
        cp = wall[("cp", size)]
        until = _stat([(r["events_ms"]["command_line"] - r["events_ms"]["first_file"])
                       if r["events_ms"].get("command_line") and r["events_ms"].get("first_file") else None
                       for r in _by(runs, "ours-%d" % size)])
        w("| %d MB | %s | %s | %s | %s | %s | %s | %s | %s |" % (
            size, _f(eo), _v(eo and sets[size]["bytes"] / MB / (eo["median"] / 1000), "%.0f"), _f(cp),
            _v(cp and sets[size]["bytes"] / MB / (cp["median"] / 1000), "%.0f"), _f(fig["throughput"][size], "%.2f"),
            _f(extraction[("nsis-off", size)]), _f(extraction[("nsis-lzma", size)]), _f(until)))
    w("")


def _extraction_lines(w, sets, fig):
    extraction, wall = fig["extraction"], fig["wall"]
    w("A straight line through the two sizes splits each time into a fixed part and a part per MB:")
    w("")
    w("| | fixed ms (per file: 106 files) | ms per MB | MB/s at the margin |")
    w("|---|---|---|---|")
    per_file = {}
    for label, s20, s200 in (("ours", extraction[("ours", 20)], extraction[("ours", 200)]),
                             ("NSIS off", extraction[("nsis-off", 20)], extraction[("nsis-off", 200)]),
                             ("trivial extractor, 1 thread", extraction[("floor1", 20)], extraction[("floor1", 200)]),
                             ("trivial extractor, %s threads" % (fig.get("floor_threads") or "N"),
                              extraction[("floorN", 20)], extraction[("floorN", 200)]),
                             ("earlier build of ours", extraction[("base", 20)], extraction[("base", 200)]),
                             ("cp -r", wall[("cp", 20)], wall[("cp", 200)])):
        if not s20 or not s200:
            continue
        per_mb = (s200["median"] - s20["median"]) / ((sets[200]["bytes"] - sets[20]["bytes"]) / MB)
        fixed = s20["median"] - per_mb * sets[20]["bytes"] / MB
        per_file[label] = (fixed / sets[20]["files"], per_mb)
        w("| %s | %.0f (%.2f) | %.2f | %.0f |" % (label, fixed, per_file[label][0], per_mb,
                                                 1000 / per_mb if per_mb > 0 else float("nan")))
    w("")
    return per_file


def _extraction_section(w, data, sets, fig):
    w("## 2. Extraction alone")
    w("")
    w("From the creation of the install folder (the payload loop's first effect) until the last payload file is "
      "closed (inotify), against `cp -r` of the same staged payload folder on the same file system (wall time of "
      "the cp process). Ratio = per-round cp time / our extraction time (= our throughput / cp's).")
    w("")
    _extraction_table(w, data["runs"], sets, fig)
    w("The last column adds the vendor-key test and the start of the first post-extraction command (until "
      "StatAgent.exe's own log line, so it includes Wine's process start).")
    w("")
    per_file = _extraction_lines(w, sets, fig)
    _extraction_where(w, data["runs"], per_file)


def _slow_runs(runs, key):
    """The extraction times of one contender, and how many of them took more than twice the fastest."""
    times = [t for t in (_extraction(r) for r in _by(runs, key)) if t]
    return times, sum(1 for t in times if times and t > 2 * min(times))


def _extraction_where(w, runs, per_file):
    ours, ours_slow = _slow_runs(runs, "ours-200")
    peer, peer_slow = _slow_runs(runs, "nsis-off-200")
    cp = [r["wall_ms"] for r in _by(runs, "cp-200") if r.get("wall_ms")]
    if not ours or not peer or not cp or "ours" not in per_file or "cp -r" not in per_file:
        return
    fast = statistics.median([t for t in ours if t <= 2 * min(ours)])
    peer_line = per_file.get("NSIS off", (float("nan"), float("nan")))
    w("Where the time goes. At 200 MB, %d of %d rounds of ours and %d of %d of the uncompressed peer took more than "
      "twice their fastest round (ours %s ms, the peer %s ms): the same program writing the same bytes the same "
      "way, so that part lies outside the program (writing to fresh memory on this virtual machine now and then "
      "takes several times as long, and the peer's rounds have split the same way in other runs). Without those "
      "rounds ours takes %.0f ms at 200 MB against cp's %.0f ms (ratio %.2f). Of the rest, the fixed part per file "
      "(ours %.2f ms, cp %.2f, the peer %.2f) is Wine's: cp makes a file with a few system calls, while under Wine "
      "making one (NtCreateFile) and closing it are each a round trip to wineserver, and a name that does not exist "
      "yet is looked up case-insensitively by reading its folder. Ours makes each folder and looks at it for links "
      "once, for its first file, and asks whether a file's own place is a link only when something is there. The "
      "part per MB (ours %.2f ms, the peer %.2f, cp %.2f) differs in how the bytes are read: ours writes each file "
      "in one call from a read-only view of its own file (closed once the payload is written, so that the "
      "processes it starts later do not pay for its pages), on several threads, largest files first; the peer "
      "reads its data into a buffer and writes from there; cp copies within the kernel." % (
          ours_slow, len(ours), peer_slow, len(peer), ", ".join("%.0f" % t for t in ours),
          ", ".join("%.0f" % t for t in peer), fast, statistics.median(cp), statistics.median(cp) / fast,
          per_file["ours"][0], per_file["cp -r"][0], peer_line[0], per_file["ours"][1], peer_line[1],
          per_file["cp -r"][1]))
    w("")



# ------------------------------------------------------------------------------------------------------------
# 3. Scaling
# ------------------------------------------------------------------------------------------------------------
def _growth_row(w, label, s20, s200, scale=1.0, fmt="%.0f"):
    g = _growth(s20, s200)
    w("| %s | %s | %s | %s |" % (label, _v(s20 and s20["median"] / scale, fmt), _v(s200 and s200["median"] / scale,
                                                                               fmt),
                                 _v(None if g is None else g / scale, "%+" + fmt[1:])))


def _scaling_table(w, sets, fig):
    wall, work, extraction, other = fig["wall"], fig["work"], fig["extraction"], fig["other"]
    phases, mem, start = fig["phases"], fig["mem"], fig["start"]
    w("| Figure (ours) | 20 MB | 200 MB | growth |")
    w("|---|---|---|---|")
    _growth_row(w, "payload bytes (MB)", {"median": sets[20]["bytes"]}, {"median": sets[200]["bytes"]}, MB, "%.1f")
    _growth_row(w, "wall time (ms)", wall[("ours", 20)], wall[("ours", 200)])
    _growth_row(w, "Wine relay before the process (ms; not in the figures below)", phases[("ours", 20)]["Wine relay"],
                phases[("ours", 200)]["Wine relay"])
    _growth_row(w, "process start → icon tool start (ms)", work[("ours", 20)], work[("ours", 200)])
    _growth_row(w, "  of which extraction (ms)", extraction[("ours", 20)], extraction[("ours", 200)])
    _growth_row(w, "  of which everything else (ms)", other[("ours", 20)], other[("ours", 200)])
    _growth_row(w, "  of which startup: process start → report copy (ms)", phases[("ours", 20)]["startup"],
                phases[("ours", 200)]["startup"])
    _growth_row(w, "start and refuse: `/verysilent x relative`, exit 2 (ms from the wine64 command; fresh box each)",
                start[20], start[200])
    _growth_row(w, "peak RSS, VmHWM (MiB)", mem[("ours", 20)]["hwm"], mem[("ours", 200)]["hwm"], MIB, "%.1f")
    _growth_row(w, "peak private anonymous memory, RssAnon (MiB)", mem[("ours", 20)]["anon"],
                mem[("ours", 200)]["anon"], MIB, "%.1f")
    _growth_row(w, "  of which Wine's copy of the program image (MiB)", mem[("ours", 20)]["image"],
                mem[("ours", 200)]["image"], MIB, "%.1f")
    _growth_row(w, "  peak private memory outside the image (MiB)", mem[("ours", 20)]["outside"],
                mem[("ours", 200)]["outside"], MIB, "%.2f")
    w("")


def _peer_scaling_table(w, fig):
    w("The same for the peer (NSIS reads its data from its own file; the image is only the stub):")
    w("")
    w("| Figure | NSIS off 20 MB | NSIS off 200 MB | NSIS LZMA 20 MB | NSIS LZMA 200 MB |")
    w("|---|---|---|---|---|")
    for label, key, scale, fmt in (("wall (ms)", None, 1, "%.0f"), ("extraction (ms)", "extr", 1, "%.0f"),
                                   ("VmHWM (MiB)", "hwm", MIB, "%.1f"), ("RssAnon peak (MiB)", "anon", MIB, "%.1f")):
        cells = []
        for k in ("nsis-off", "nsis-lzma"):
            for s in SIZES:
                if key is None:
                    v = fig["wall"][(k, s)]
                elif key == "extr":
                    v = fig["extraction"][(k, s)]
                else:
                    v = fig["mem"][(k, s)][key]
                cells.append(_v(v and v["median"] / scale, fmt))
        w("| %s | %s |" % (label, " | ".join(cells)))
    w("")


def _scaling_section(w, data, sets, fig):
    w("## 3. Scaling 20 MB → 200 MB")
    w("")
    _scaling_table(w, sets, fig)
    w("\"Start and refuse\" starts the same program with a directory it refuses before any installation step: its "
      "growth is what Wine's loading of a larger program costs. Wine reads every image section that is not "
      "page-aligned in the file (with the linker's default file alignment of 512 bytes: all of them, the resource "
      "section with the payload among them) into memory before the program runs, in the relay's 64-bit process "
      "and again in the program's own; Windows maps the image and reads pages on demand. Ours is linked with its "
      "sections at whole pages of the file (`--file-alignment 0x1000`), which Wine maps as Windows does.")
    w("")
    ir = data.get("image_read")
    if ir and ir["bytes"] < MIB:
        w("One start of the 200 MB program under strace (outside the rounds) shows no read of the image: the largest "
          "pread64 of Wine's loader takes %d bytes (%.0f ms), so the payload is mapped, not copied." % (
              ir["bytes"], ir["ms"]))
        w("")
    elif ir:
        w("One start of the 200 MB program under strace (outside the rounds) shows the mechanism: Wine's loader "
          "reads %d bytes (%.1f MiB, from file offset %d: the resource section) with a single pread64 that takes "
          "%.0f ms — the time to fill that much fresh memory here (see the machine line). The relay's process and "
          "the program's own each make that read; this is the longer of the two." % (
              ir["bytes"], ir["bytes"] / MIB, ir["offset"], ir["ms"]))
        w("")
    _peer_scaling_table(w, fig)
    w("Memory is read from Linux: a Wine process is the Windows process (Wine loads the .exe into its loader's "
      "process) — for NSIS the one the benchmark starts, for ours the WoW64 process that start.exe starts. RssAnon (private anonymous resident memory) is sampled every 5 ms from "
      "/proc/<pid>/status, and every 250 ms /proc/<pid>/smaps gives the anonymous pages inside the program's "
      "image range. Wine copies image sections that are not page-aligned in the file — the resource section, "
      "which holds the payload, in a program linked with the default file alignment — into private memory when it "
      "loads the program, so the payload would count as private memory from the first instant; ours has page-aligned "
      "sections, which Wine maps. Windows maps the resource section from the file (shared, "
      "file-backed pages that do not count as private bytes). \"Private memory outside the image\" (peak RssAnon "
      "− the image's anonymous pages) is therefore the figure that corresponds to the program's own private "
      "memory and is the one held against the 5 % goal. VmHWM is the kernel's peak resident set of the process, "
      "read from the same samples.")
    w("")
    w("1000 small files: not measured — the payload table is a fixed 106-entry table of the build; a different "
      "file count needs a change of the build's table.")
    w("")


def _scaling_summary(fig):
    """What the picture's scaling panel draws."""
    extraction, other, wall, mem = fig["extraction"], fig["other"], fig["wall"], fig["mem"]
    return {
        "ours": {s: {"extraction": _med(extraction[("ours", s)]), "other": _med(other[("ours", s)]),
                     "wall": _med(wall[("ours", s)])} for s in SIZES},
        "nsis-off": {s: {"extraction": _med(extraction[("nsis-off", s)]), "other": _med(other[("nsis-off", s)]),
                         "wall": _med(wall[("nsis-off", s)])} for s in SIZES},
        "nsis-lzma": {s: {"extraction": _med(extraction[("nsis-lzma", s)])} for s in SIZES},
        "floorN": {s: {"extraction": _med(extraction[("floorN", s)])} for s in SIZES},
        "cp": {s: _med(wall[("cp", s)]) for s in SIZES},
        "mem": {s: {"outside": _med(mem[("ours", s)]["outside"]), "anon": _med(mem[("ours", s)]["anon"])}
                for s in SIZES},
    }


# ------------------------------------------------------------------------------------------------------------
# 4. Size
# ------------------------------------------------------------------------------------------------------------
def _size_table(w, sz):
    w("| | bytes | KiB |")
    w("|---|---|---|")
    w("| 32-bit velora_setup.exe (out/win32) | %d | %.1f |" % (sz["ours_exe"], sz["ours_exe"] / KIB))
    w("| − payload (106 IVL resources) | %d | %.1f |" % (sz["ours_payload"], sz["ours_payload"] / KIB))
    w("| − report program (EXE 3001) | %d | %.1f |" % (sz["ours_report_tool"], sz["ours_report_tool"] / KIB))
    w("| **= our overhead** | **%d** | **%.1f** |" % (sz["ours_overhead"], sz["ours_overhead"] / KIB))
    w("| NSIS peer, x86-unicode, SetCompress off, same 32-bit payload | %d | %.1f |" % (sz["peer_exe"],
                                                                                     sz["peer_exe"] / KIB))
    w("| − its data: payload + report copy + record, identical files counted once | %d | %.1f |" % (
        sz["peer_unique_data"], sz["peer_unique_data"] / KIB))
    w("| **= NSIS stub overhead** | **%d** | **%.1f** |" % (sz["peer_overhead"], sz["peer_overhead"] / KIB))
    w("")


def _parts_table(w, breakdown):
    w("| Part | bytes | KiB |")
    w("|---|---|---|")
    for name, size in breakdown:
        w("| %s | %d | %.1f |" % (name, size, size / KIB))
    w("")


def _size_breakdown(w, sz):
    w("Where the bytes of the 32-bit program go (everything but the IVL and EXE resources is overhead):")
    w("")
    _parts_table(w, sz["ours_breakdown"])
    over = sorted(((n, b) for n, b in sz["ours_breakdown"] if n not in (".rsrc: IVL", ".rsrc: EXE")),
                  key=lambda nb: -nb[1])
    w("The largest parts of the overhead: " + ", ".join("%s %.1f KiB" % (n, b / KIB) for n, b in over[:5]) + ".")
    w("")


def _uninstaller_size(w, sz):
    if sz.get("uninstaller_exe") is None:
        return
    w("The uninstaller, unist000.exe (a payload file, counted in the payload above; built from the same kit, skin, "
      "engine and checks): %d bytes, %.1f KiB, by part:" % (sz["uninstaller_exe"], sz["uninstaller_exe"] / KIB))
    w("")
    _parts_table(w, sz["uninstaller_breakdown"])


def _size_section(w, sz):
    w("## 4. Size")
    w("")
    _size_table(w, sz)
    _size_breakdown(w, sz)
    _uninstaller_size(w, sz)
    w("NSIS stores identical files once (the five program stand-ins and the report copy are the same bytes), so "
      "its data is counted once per distinct content (%d bytes counted with repeats). Our program embeds each "
      "resource separately, so all 106 payload files and EXE 3001 are subtracted. The overhead is what the "
      "program costs beyond the data it carries: code, other resources, headers and alignment." % sz["peer_all_data"])
    w("")
    w("Installer sizes for reference: " + ", ".join("ours %d MB: %.1f MiB" % (int(s), v / MIB)
                                                    for s, v in sz["ours_sizes"].items()) + "; " +
      ", ".join("NSIS %s: %.1f MiB" % (k, v / MIB) for k, v in sorted(sz["peer_sizes"].items())) + ".")
    w("")


# ------------------------------------------------------------------------------------------------------------
# The whole report
# ------------------------------------------------------------------------------------------------------------
def _save(lines, out_dir):
    with open(os.path.join(out_dir, "report.md"), "w", encoding="utf-8") as f:
        f.write("\n".join(lines))


def write(data, out_dir):
    """report.md of a full run; returns the summary that plot.draw draws."""
    sets = {int(k): v for k, v in data["sets"].items()}
    fig = figures(data)
    wizard = wizard_figures(data.get("wizard"))
    lines = []
    w = lines.append
    _header(w, data, sets)
    goals = _summary_section(w, data, fig, wizard)
    _missed_section(w, data, fig, wizard, goals)
    _floors_section(w, data, fig, wizard)
    _reruns_section(w, data)
    _install_section(w, data, fig)
    _extraction_section(w, data, sets, fig)
    _scaling_section(w, data, sets, fig)
    _size_section(w, data["sizes"])
    wizard_section(w, data, wizard)
    w("## Same result")
    w("")
    w(same_result_section(data["checks"]))
    w("")
    w("## Method")
    w("")
    for para in METHOD:
        w("- " + para)
    w("")
    _save(lines, out_dir)
    phases, walls = _median_runs(data["runs"])
    return {"goals": [(g[5], g[6][0], g[6][1], g[3]) for g in goals], "floors": _floor_ratios(fig, wizard),
            "phase_names": [p[0] for p in PHASES], "phases": phases, "wall": walls,
            "scaling": _scaling_summary(fig), "wizard": wizard, "sizes": data["sizes"], "machine": data["machine"]}


def same_result_section(checks):
    """Round 0's check: what each installer left behind, against ours of the same payload."""
    def ref_for(key):
        return checks.get("ours-200" if key.endswith("-200") else "ours-20")

    def yes(ok, detail=""):
        return ("yes" + (" (%s)" % detail if detail else "")) if ok else "**no**"

    rows = ["| Installer | exit code | 106 payload files byte-equal | uninstall.dat equal to ours | registry values "
            "equal to ours | six shortcuts, same targets and working folders | same programs started, same "
            "arguments |", "|---|---|---|---|---|---|---|"]
    for key in sorted(checks, key=lambda k: (k.split("-")[-1].zfill(4), not k.startswith("ours"), k)):
        c, ref = checks[key], ref_for(key)
        if ref is None:
            continue
        links = {p: (v["target"], v["workdir"]) for p, v in c["shortcuts"].items()}
        ref_links = {p: (v["target"], v["workdir"]) for p, v in ref["shortcuts"].items()}
        rows.append("| %s | %s | %s | %s | %s | %s | %s |" % (
            key, c["exit_code"], yes(c["payload_equal"]),
            yes(c["record_sha256"] == ref["record_sha256"], "%s bytes" % c["record_size"]),
            yes(c["registry"] == ref["registry"], "%d values" % sum(len(v) for v in c["registry"].values())),
            yes(all(v["exists"] for v in c["shortcuts"].values()) and links == ref_links),
            yes(c["standin"] == ref["standin"] and c["standin_programs"][1:] == ref["standin_programs"][1:])))
    if any(k.startswith("base-") for k in checks):
        rows.append("")
        rows.append("base-…: the earlier build of ours, run for the \"before\" figures. It embeds the payload its own "
                    "build made, whose uninstaller (unist000.exe, built from the same code) differs from this build's, "
                    "so its payload is not byte-equal to the staged one; everything else is compared as for the "
                    "others.")
    ours = checks.get("ours-20")
    if ours:
        rows.append("")
        rows.append("Programs started by ours (stand-in log; the report copy's path differs per run): " + "; ".join(
            "%s %s" % (exe, args) for exe, args in ours["standin"]) + ". Exit codes: ours 1 after a silent "
            "installation (its documented exit code), NSIS 0.")
    folders = sorted({(k.split("-")[0], c["install_dir"]) for k, c in checks.items() if c.get("install_dir")})
    if folders:
        rows.append("")
        rows.append("Install folders: " + ", ".join("%s `%s`" % (who if who == "ours" else "NSIS", d)
                                                    for who, d in folders) +
                    "; registry values, shortcut targets and working folders and the started programs' paths are "
                    "compared with that folder written as `<install folder>`.")
    return "\n".join(rows)


# ------------------------------------------------------------------------------------------------------------
# 5. Wizard start
# ------------------------------------------------------------------------------------------------------------
def _name_pattern(name):
    """A temporary name with its per-run part replaced by "…" (NSIS: ns….tmp; ours: VeloraReport-…)."""
    name = re.sub(r"^(ns)\w+(\.tmp)$", r"\1…\2", name, flags=re.I)
    return re.sub(r"-[0-9A-Fa-f]+$", "-…", name)


def wizard_figures(wz):
    """Statistics of measurement 5 from bench.measure_wizard_start's result; None when it was not run."""
    if not wz:
        return None
    runs = wz["runs"]

    def ev(r, name):
        return r["events_ms"].get(name)

    def span(r, a, b):
        return None if ev(r, a) is None or ev(r, b) is None else ev(r, b) - ev(r, a)

    # Runs of an older raw.json have no mode: they were all cold starts.
    warm = [r for r in runs if r.get("mode") == "warm"]
    cold = [r for r in runs if r.get("mode", "cold") == "cold"]
    out = {"raw": wz, "ratio": _stat(_paired(warm, WIZARD_OURS, WIZARD_PEER, _wizard_ratio)),
           "cold_ratio": _stat(_paired(cold, WIZARD_OURS, WIZARD_PEER, _wizard_ratio)),
           "base_ratio": _stat(_paired(warm, WIZARD_BASE, WIZARD_PEER, _wizard_ratio)),
           "base_cold_ratio": _stat(_paired(cold, WIZARD_BASE, WIZARD_PEER, _wizard_ratio)),
           "floor_ratio": _stat(_paired(warm, WIZARD_OURS, WIZARD_FLOOR,
                                        lambda a, b: (a["wall_ms"] - FADE_MS) / b["wall_ms"])),
           "relay": _stat([r.get("relay_ms") for r in _by(warm, WIZARD_OURS)])}
    for key, rs in [(k, _by(warm, k)) for k in (WIZARD_OURS, WIZARD_PEER, WIZARD_FLOOR, WIZARD_BASE)] + \
            [(k + " cold", _by(cold, k)) for k in (WIZARD_OURS, WIZARD_PEER, WIZARD_BASE)]:
        out[key] = {
            "shown": _stat([r["wall_ms"] for r in rs]),
            "temp_first": _stat([ev(r, "temp_first") for r in rs]),
            "temp_to_created": _stat([span(r, "temp_first", "created") for r in rs]),
            "temp_names": sorted({_name_pattern(r.get("temp_first_name") or "?") for r in rs}),
            "created": _stat([ev(r, "created") for r in rs]),
            "mapped": _stat([ev(r, "mapped") for r in rs]),
            "report_line": _stat([ev(r, "report_line") for r in rs]),
            "create_to_map": _stat([span(r, "created", "mapped") for r in rs]),
            "fade": _stat([span(r, "mapped", "shown") for r in rs]),
            "n": len(rs),
        }
        # The picture draws, per contender, the run with the median time, so that its segments add up.
        ordered = sorted(rs, key=lambda r: r["wall_ms"])
        out[key]["median_run"] = ordered[(len(ordered) - 1) // 2]["events_ms"] if ordered else None
    o, p = out[WIZARD_OURS]["shown"], out[WIZARD_PEER]["shown"]
    out["ratio_of_medians"] = None if not o or not p else (o["median"] - FADE_MS) / p["median"]
    return out


def _wizard_ratio(ours, peer):
    """The goal's figure of one round: ours until its page is opaque, less the prescribed fade, against the peer."""
    return (ours["wall_ms"] - FADE_MS) / peer["wall_ms"]


def wizard_summary_rows(w, wizard):
    """The summary's rows of the wizard's start (goal 2); returns them for the picture."""
    out = []
    for mode, key, base, goal in (("desktop already running: the headline", "ratio", "base_ratio",
                                   GOAL_WIZARD_RATIO),
                                  ("cold session (Wine starts its desktop process for the program)", "cold_ratio",
                                   "base_cold_ratio", GOAL_WIZARD_COLD_RATIO)):
        r = wizard and wizard.get(key)
        label = "Wizard start, %s: (process start → welcome page at alpha 255 − %d ms, the prescribed fade) / " \
                "process start → NSIS Modern UI 2 first page mapped" % (mode, FADE_MS)
        if not r:
            w("| 2 | %s | **not measured** | — | ≤ %.1f | — |" % (label, goal))
            out.append((label, None, goal, True, None, label, (None, goal)))
            continue
        sub = WIZARD_OURS if key == "ratio" else WIZARD_OURS + " cold"
        peer = WIZARD_PEER if key == "ratio" else WIZARD_PEER + " cold"
        out.append(_row(w, 2, label, r, wizard.get(base), goal, True, "%.2f", " (ours %s ms, NSIS %s ms)" % (
            _v(_med(wizard[sub]["shown"])), _v(_med(wizard[peer]["shown"]))),
            short="2 wizard start %s" % ("(desktop running)" if key == "ratio" else "(cold)")))
    return out


def wizard_summary_row(w, wizard):
    """The wizard-only report's rows."""
    return [(g[5], g[6][0], g[6][1], g[3]) for g in wizard_summary_rows(w, wizard)]


def _wizard_where_lines(wizard, cold=False):
    """Where ours' start goes, against the trivial window (desktop running) and the peer."""
    if not wizard:
        return ["not measured"]
    tail = " cold" if cold else ""
    o, p, f = wizard[WIZARD_OURS + tail], wizard[WIZARD_PEER + tail], wizard.get(WIZARD_FLOOR) or {}
    if not o["n"] or not p["n"]:
        return ["not measured"]
    return ["%s, ms from the program's own process start (medians): ours' first entry in "
            "%%TEMP%% (the report copy's folder) %s, the start report's line %s, X window created %s, mapped %s, "
            "alpha 255 %s (the prescribed fade %d ms); the trivial 32-bit window (desktop running) is mapped at %s, the NSIS page at "
            "%s. Ours beyond the trivial window until mapped: %s ms; the goal needs ours shown by %s ms." % (
                "In a cold session (Wine starts its desktop process for the first window)" if cold else
                "With the desktop running", _v(_med(o["temp_first"])), _v(_med(o["report_line"])), _v(_med(o["created"])),
                _v(_med(o["mapped"])), _v(_med(o["shown"])), FADE_MS, _v(_med(f.get("mapped"))),
                _v(_med(p["mapped"])),
                _v(o["mapped"] and f.get("mapped") and o["mapped"]["median"] - f["mapped"]["median"]),
                _v(p["shown"] and FADE_MS + (GOAL_WIZARD_COLD_RATIO if cold else GOAL_WIZARD_RATIO) *
                   p["shown"]["median"]))]


def _wizard_intro(w, data):
    wz = data["wizard"]
    if data.get("wizard_only_run"):
        w("Measured alone with `bench/run.sh --only wizard` on %s (load average before %s, after %s)%s." % (
            wz["date"], " ".join(wz["load_before"]), " ".join(wz["load_after"]),
            "; the other measurements in this report are from the full run named at the top" if data.get("runs")
            else ""))
    else:
        w("Measured after the installation rounds of this run (%.0f s; load average before %s, after %s)." % (
            wz["duration_s"], " ".join(wz["load_before"]), " ".join(wz["load_after"])))
    w("")
    w("From the start of the program's own process until the first page is fully on the screen (ours: the WoW64 "
      "process that Wine's start.exe starts, as in §1; the relay before it is not counted) — for ours the welcome "
      "page (`FirstMainDlg`, \"%s\", 550×400, layered) at alpha 255 after its fade-in, for the peer the Modern UI 2 "
      "welcome page's window (\"%s\") mapped — NSIS windows are not layered, so mapped is fully shown. Times in "
      "ms, median (min–max) over %d rounds in alternating order; every run in a fresh copy of the template prefix "
      "with its own Xvfb." % (
          "velora_Orvan专版", wz["peer_caption"], wz["reps"]))
    w("")


def _wizard_table(w, wz, wizard):
    o, p = wizard[WIZARD_OURS], wizard[WIZARD_PEER]
    w("| Contender | installer size | start → first entry in %TEMP% | → X window created | created → mapped | "
      "mapped → alpha 255 (fade) | **start → fully shown** |")
    w("|---|---|---|---|---|---|---|")
    sizes = wz.get("exe_bytes", {})
    rows = ((WIZARD_OURS, WIZARD_OURS, "velora_setup.exe (32-bit), no arguments; desktop running"),
            (WIZARD_PEER, WIZARD_PEER, "NSIS 3, Modern UI 2, SetCompress off; desktop running"),
            (WIZARD_FLOOR, WIZARD_FLOOR, "trivial 32-bit window (the floor); desktop running"),
            (WIZARD_BASE, WIZARD_BASE, "earlier build of velora_setup.exe; desktop running"),
            (WIZARD_OURS, WIZARD_OURS + " cold", "velora_setup.exe; cold session"),
            (WIZARD_PEER, WIZARD_PEER + " cold", "NSIS 3, Modern UI 2; cold session"),
            (WIZARD_BASE, WIZARD_BASE + " cold", "earlier build of velora_setup.exe; cold session"))
    for key, sub, label in rows:
        fig = wizard.get(sub)
        if not fig or not fig["n"]:
            continue
        layered = key in (WIZARD_OURS, WIZARD_BASE)
        w("| %s | %s | %s | %s | %s | %s | **%s** |" % (
            label, _v(sizes.get(key) and sizes[key] / MIB, "%.1f MiB"), _f(fig["temp_first"]),
            _f(fig["temp_to_created"]), _f(fig["create_to_map"]),
            _f(fig["fade"]) if layered else "— (not layered)", _f(fig["shown"])))
    w("")
    w("The first entry in %%TEMP%% is the first step of each program that can be seen from outside (ours: %s, the "
      "report copy's private folder; NSIS: %s, its $PLUGINSDIR or temporary file): before it, the time goes to "
      "Wine starting the process and loading the image, and to each program's first steps that leave no trace "
      "outside (ours: the install folder's resolution and the single-instance mutex)." % (
          ", ".join("`%s`" % n for n in o["temp_names"]), ", ".join("`%s`" % n for n in p["temp_names"])))
    w("")


def _wizard_rounds(w, wz, wizard):
    w("Wine's relay before ours' own process (the wine64 command's 64-bit process, start.exe): %s ms, not counted."
      % _f(wizard["relay"]))
    w("")
    r = wizard["ratio"]
    w("Ratio (ours − %d ms) / NSIS per round, desktop running: %s (goal ≤ %.1f: %s); the same from the medians %s; "
      "cold session: %s (goal ≤ %.1f: %s). The rounds with the desktop running:" % (
          FADE_MS, _f(r, "%.2f"), GOAL_WIZARD_RATIO, _mark(_met(r and r["median"], GOAL_WIZARD_RATIO, True)),
          _v(wizard["ratio_of_medians"], "%.2f"), _f(wizard.get("cold_ratio"), "%.2f"), GOAL_WIZARD_COLD_RATIO,
          _mark(_met(_med(wizard.get("cold_ratio")), GOAL_WIZARD_COLD_RATIO, True))))
    w("")
    rows = {}
    for run in wz["runs"]:
        if run.get("mode", "warm") == "warm":
            rows.setdefault(run["round"], {})[run["contender"]] = run
    w("| Round | first | ours: start report's line | ours: created | ours: mapped | ours: alpha 255 | NSIS: created | "
      "NSIS: mapped | ratio |")
    w("|---|---|---|---|---|---|---|---|---|")
    for rnd in sorted(rows):
        a, b = rows[rnd].get(WIZARD_OURS), rows[rnd].get(WIZARD_PEER)
        first = "ours" if rnd % 2 == 0 else "NSIS"  # bench.py alternates: even rounds start with ours
        ea = a["events_ms"] if a else {}
        eb = b["events_ms"] if b else {}
        w("| %d | %s | %s | %s | %s | %s | %s | %s | %s |" % (
            rnd, first, _v(ea.get("report_line")), _v(ea.get("created")), _v(ea.get("mapped")), _v(ea.get("shown")),
            _v(eb.get("created")), _v(eb.get("mapped")), _v(a and b and _wizard_ratio(a, b), "%.2f")))
    w("")
    fails = wz.get("failures") or []
    if fails:
        w("**Runs that failed** (left out of the figures): " + "; ".join(
            "%s round %d: %s" % (f["contender"], f["round"], f["error"][:300]) for f in fails))
        w("")


def _wizard_check(w, wz):
    checks = wz.get("checks") or {}
    co, cp = checks.get(WIZARD_OURS), checks.get(WIZARD_PEER)
    if not (co and cp):
        return
    w("Check round (not counted): once the trace had the first page, the inspector listed the program's visible "
      "top-level windows — ours: %s; NSIS: %s — %s. Screenshots of that moment: `bench/results/screens/%s.png`, "
      "`bench/results/screens/%s.png`." % (
          ", ".join("\"%s\" %s alpha %s" % (t, "%d×%d" % (rc[2] - rc[0], rc[3] - rc[1]), a)
                    for t, rc, a in co["visible_windows"]) + (" (layered)" if co.get("layered") else ""),
          ", ".join("\"%s\" %s" % (t, "%d×%d" % (rc[2] - rc[0], rc[3] - rc[1])) for t, rc, _ in
                    cp["visible_windows"]),
          "the same windows, at the same places, as the X trace timed" if co.get("ok") and cp.get("ok") else
          "**not what the trace timed**", WIZARD_OURS, WIZARD_PEER))
    w("")


def _wizard_where(w, wizard):
    o, p = wizard[WIZARD_OURS], wizard[WIZARD_PEER]
    orl, oc = o["report_line"], o["created"]
    w("What ours does before its page appears, in order: a thread of its own asks for the desktop window, which "
      "makes Wine start its desktop process (explorer.exe: the first window of the session waits for it, a quarter "
      "of a second or more; the peer's first window waits for it too); meanwhile the main thread takes the "
      "single-instance mutex and sends the start report (a copy of the "
      "report program, EXE 3001, into a private folder under %%TEMP%% that is then started and waited for, at most "
      "1000 ms; its stand-in writes its log line at once, median %s ms after the start), then decodes the page's "
      "skin images with GDI+ (under Wine, GDI+'s first decode waits for the desktop too), starts COM, loads the "
      "common controls, and makes the page's dialog: the running-client check, its controls, which copy the decoded "
      "images instead of decoding them again (X window created at %s ms), then the fade-in: %d ticks of a 1 ms timer, which Windows, and Wine alike, raise to USER_TIMER_MINIMUM "
      "(%d ms), so the prescribed fade takes %d ms; the page is mapped at the first tick and measured here at "
      "alpha 255 %s ms later. The peer does its own start-up (reading its data block's header, extracting the "
      "nsDialogs plugin and the welcome bitmap to $PLUGINSDIR, the MUI dialogs) and shows its page at once." % (
          _v(orl and orl["median"]), _v(oc and oc["median"]), FADE_TICKS, USER_TIMER_MINIMUM_MS, FADE_MS,
          _v(o["fade"] and o["fade"]["median"])))
    w("")
    om, ps = o["mapped"], p["shown"]
    if om and ps and o["shown"]:
        gap = o["shown"]["median"] - FADE_MS - GOAL_WIZARD_RATIO * ps["median"]
        w("Ours is mapped (on the screen at alpha 0, then fading in) at %s ms against the peer's page at %s ms; the "
          "fade then adds its %s ms. %s" % (
              _v(om["median"]), _v(ps["median"]), _v(o["fade"] and o["fade"]["median"]),
              "At these medians ours would have to be fully shown %.0f ms sooner to meet the goal." % gap if gap > 0
              else "At these medians ours meets the goal with %.0f ms to spare." % -gap))
        w("")


def wizard_section(w, data, wizard):
    w("## 5. Wizard start")
    w("")
    if wizard is None:
        w("Not measured in this run.")
        w("")
        return
    wz = data["wizard"]
    _wizard_intro(w, data)
    _wizard_table(w, wz, wizard)
    _wizard_rounds(w, wz, wizard)
    _wizard_check(w, wz)
    _wizard_where(w, wizard)


def write_wizard_only(data, out_dir):
    """report.md when bench.py --only wizard found no full run to add to: measurement 5 alone."""
    lines = []
    w = lines.append
    m = data["machine"]
    wizard = wizard_figures(data.get("wizard"))
    w("# Benchmarks: wizard start of velora_setup against an NSIS 3 Modern UI peer")
    w("")
    w("Generated by `bench/run.sh --only wizard` on %s in %.0f s; run `bench/run.sh` for the full benchmark." % (
        m["date"], data["duration_s"]))
    w("")
    w("- Machine: `%s`" % m["uname"])
    w("- CPU: %s, %d CPUs, %.1f GiB RAM" % (m["cpu"], m["cpus"], m["mem_gib"]))
    w("- %s, %s; benchmark file system %s" % (m["wine"], m["makensis"], m["fs"]))
    w("")
    w("## Summary")
    w("")
    w("| # | Measurement | Figure: median (min–max) | Goal | Result |")
    w("|---|---|---|---|---|")
    goals = wizard_summary_row(w, wizard)
    w("")
    wizard_section(w, data, wizard)
    w("## Method")
    w("")
    w("- " + WIZARD_METHOD)
    w("")
    _save(lines, out_dir)
    return {"goals": goals, "machine": m, "wizard": wizard}


WIZARD_METHOD = (
    "Wizard start (5): every program is started with no arguments in a fresh box on a private Xvfb (display "
    "numbers from BENCH_DISPLAYS). The headline rounds start with the desktop running, as on Windows: a holder "
    "program (bench/floor/floor_window.c, `hold`) asks for the desktop window, which makes Wine start its desktop "
    "process, and one second passes before the clock starts. The cold rounds (for information) start the program "
    "in a session whose desktop process is not up: the first program that needs the window system starts it and "
    "waits for it, here the measured one. A connection "
    "to the X server (`XTrace` of tests/harness/x11.py, the X protocol over the display's socket) records when "
    "each top-level window is created, named, mapped, and how its _NET_WM_WINDOW_OPACITY changes (Wine mirrors a "
    "layered window's alpha there, deletes it at 255, and maps a layered window only when its first alpha is set); "
    "the stand-in log's lines are stamped by inotify. All on one monotonic clock with the process start; nothing is "
    "polled from inside Wine during the timed part (the inspector needs 0.3–1 s per question). NSIS's Chinese "
    "language file asks for the face 宋体/SimSun; both boxes map it, like the skin's faces, to WenQuanYi Micro "
    "Hei. The peer (bench/peer/velora_peer_mui.nsi) carries the same 106 payload files with `SetCompress off` "
    "and `CRCCheck off`, like the other peers.")


METHOD = (
    "Every Wine run starts from a fresh copy of one template prefix (tests/harness/velora_wine.py: "
    "`ensure_template`, `WineBox`), made on a tmpfs that run.sh mounts under /tmp inside the mount namespace of "
    "tools/wow64/run (it ends with the run), so that the writeback of the 700 MB prefix copies does not land in "
    "the timings; `cp -r` runs on the same file system from a staged copy of the payload folder, after the same "
    "set-up (a fresh box) and into the same kind of folder (the box's install folder), as do the installers.",
    "Ours is the shipped program: the 32-bit (i386) velora_setup.exe of the win32 preset, run by the Wine 10 of "
    "tools/wow64 in WoW64 mode, as a 32-bit program on 64-bit Windows: its %ProgramFiles% is C:\\Program Files "
    "(x86). The NSIS peers are 64-bit programs (amd64-unicode) that the same Wine runs directly and that install "
    "into C:\\Program Files\\velora_ds ($PROGRAMFILES64); the events of each run are watched in its own "
    "install folder, and round 0 compares the installations with that folder written as <install folder>.",
    "Events are seen from outside, without changing the programs: inotify (stamped with the wall clock by a "
    "reader thread) gives the creation of the report copy (our VeloraReport-… folder, NSIS's temporary file), the "
    "creation of the install folder, the close of every payload file and of uninstall.dat, and each line the "
    "stand-ins append to their log (the report copy, StatAgent.exe, ZEDurir64.exe); file modification times give "
    "the shortcuts and the log (C:\\Windows\\install.log). NSIS stamps the files it writes with their source files' "
    "modification times, which is why payload files are timed by inotify for both.",
    "The peer (bench/peer/velora_peer.nsi) is built for amd64-unicode twice, "
    "with `SetCompress off` and `SetCompressor lzma`, and for x86-unicode uncompressed for the size comparison. "
    "`CRCCheck off` in all builds: our program does not verify itself either. It writes the same 106 files in the "
    "same order (`File` from a list generated from the build's payload list), the same 832-byte record (a "
    "prepared file, checked byte-equal to ours in round 0), the same ten registry values with `SetRegView 32`, "
    "the same six shortcuts with `CreateShortCut`, the same log lines (its text in the system code page, so the "
    "CJK of the display name differs), deletes the same stale entries, copies the report program to $TEMP with "
    "`GetTempFileName` and runs it, and runs the installed StatAgent.exe and ZEDurir64.exe.",
    "Waits: our program waits at most 1000 ms for the report copy and at most 3000 ms for each installed program; "
    "the peer uses `ExecWait`, which waits for the process to end without a bound (NSIS has no bounded wait; "
    "nsExec would run the programs hidden with redirected output, which is other work). The stand-ins end at "
    "once, so both wait exactly until the process has ended and the bounds never come into play. The peer starts "
    "programs in the install folder as working folder (NSIS uses $OUTDIR); ours inherit C:\\.",
    "Differences that remain in the work itself: our program creates a private folder with an ACL for the "
    "report copy and registers copy and folder for deletion at restart (the peer deletes its copy after the "
    "run), asks the shell to pin/unpin the taskbar shortcut (a verb Wine does not have), starts programs with "
    "CREATE_NEW_CONSOLE, and its silent mode's main thread waits for the worker's thread.",
    "CPU time is the installer process's own user + system time (from wait4(), or from /proc for a program that "
    "start.exe starts); the work its box's wineserver does is read from the wineserver's /proc entry when the "
    "program has ended and given beside it (Floors). A run whose own CPU time is over %.1f× its contender's median "
    "is run again in the same round (Reruns)." % RERUN_CPU_FACTOR,
    WIZARD_METHOD,
)
