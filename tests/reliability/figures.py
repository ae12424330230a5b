#!/usr/bin/env python3
"""Runs the reliability suite and the long fuzz runs, and rewrites docs/reliability.md from what they saw.

    tests/reliability/figures.py [--build-dir build/win32] [--fuzz-seconds 60] [--jobs 2]

1. Clears the result files of an earlier run, then runs the reliability modules
   through CTest (label "reliability"; the build tree must be configured and
   built: cmake --preset win32 && cmake --build --preset win32). Each module
   writes its cases and outcomes to <build>/artifacts/reliability/<module>.json.
2. Runs tests/fuzz/run_long.sh all <fuzz-seconds> (the fuzz targets must be
   built: cmake --preset fuzz && cmake --build --preset fuzz) and reads its
   "fuzz <target>: N executions, M findings" lines.
3. Writes docs/reliability.md: the date, the commit, how many fault cases and
   hostile inputs were tried and how each ended, and the fuzz executions and
   findings per target.

Exit status: 0 when every case passed and no fuzz target had a finding, 1 otherwise
(the page is written either way), 2 when a step could not run at all.
"""

import argparse
import datetime
import glob
import json
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.normpath(os.path.join(HERE, "..", ".."))
PAGE = os.path.join(REPO, "docs", "reliability.md")
FUZZ_LINE = re.compile(r"^fuzz (\S+): (\d+) executions, (\d+) findings$")
MODULES = ("test_faults_silent", "test_faults_wizard", "test_faults_upgrade", "test_hostile_arguments", "test_hostile_records",
           "test_hostile_install_location", "test_hostile_typed_paths")
# Longer inputs are cut in the tables; the full text is in the JSON files.
SHOWN_CHARS = 48


def run_logged(cmd, log_path, env=None, cwd=REPO):
    """Run cmd with its output going to log_path and to our stdout; its exit status and output."""
    sys.stdout.write("$ %s\n" % " ".join(cmd))
    sys.stdout.flush()
    lines = []
    with open(log_path, "w", encoding="utf-8") as log:
        proc = subprocess.Popen(cmd, cwd=cwd, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT, text=True, errors="replace")
        for line in proc.stdout:
            log.write(line)
            sys.stdout.write(line)
            lines.append(line.rstrip("\n"))
        return proc.wait(), lines


def git_commit():
    try:
        head = subprocess.run(["git", "rev-parse", "--short", "HEAD"], cwd=REPO, capture_output=True, text=True,
                              check=True).stdout.strip()
        dirty = subprocess.run(["git", "status", "--porcelain", "--untracked-files=no"], cwd=REPO,
                               capture_output=True, text=True, check=True).stdout.strip()
        return head + (" with uncommitted changes" if dirty else "")
    except (OSError, subprocess.CalledProcessError):
        return "unknown"


def shown(text):
    if len(text) > SHOWN_CHARS:
        text = "%s… (%d characters)" % (text[:SHOWN_CHARS], len(text))
    return cell(text)


def shown_path(path):
    """Inside the repository relative to it, elsewhere as it is."""
    rel = os.path.relpath(path, REPO)
    return path if rel.startswith("..") else rel


def read_results(result_dir):
    """{module: data} of the result files present."""
    results = {}
    for path in sorted(glob.glob(os.path.join(result_dir, "*.json"))):
        with open(path, encoding="utf-8") as f:
            data = json.load(f)
        if data["module"] in results:
            # A share of a module that ran as a test of its own (Results' part).
            results[data["module"]]["cases"].extend(data["cases"])
        else:
            results[data["module"]] = data
    return results


def cell(text):
    return text.replace("|", "\\|").replace("\n", " ")


def case_rows(cases):
    """Table rows: the input (long ones cut), the outcome as the module wrote it, the result."""
    rows = []
    for case in cases:
        result = "passed" if case["passed"] else "**failed**: %s" % shown(case.get("error", "no outcome"))
        rows.append("| %s | %s | %s |" % (shown(case["case"]), cell(case["outcome"] or "—"), result))
    return rows


# What the uninstaller does with what it cannot remove at once: shown by tests/e2e/test_uninstall_held.py and
# test_uninstall_silent.py (each case fails on the uninstaller that handed its code back first), kept on the page as
# the documented outcomes.
UNINSTALLER_OUTCOMES = [
    "## The uninstaller's outcomes", "",
    "Everything the exit code reports is done before the working copy hands the code back to the original; what can "
    "only go after the original has ended (its own file, the install folder holding it) is held open for deletion "
    "before the hand-over, or scheduled for the next restart, so the code is true either way. Cases of "
    "`tests/e2e/test_uninstall_held.py` and `test_uninstall_silent.py`:", "",
    "| Case | Exit code | What is left until the next restart | After a restart |",
    "|---|---|---|---|",
    "| `uninstall.dat` held open without delete sharing | 32 (16 + remark 16) | the record, scheduled, then the "
    "install folder | nothing |",
    "| `unist000.exe` held open for reading by another program while the original runs | 32 | the uninstaller, "
    "scheduled, then the install folder | nothing |",
    "| a payload file (`data\\geoip.dat`) held open exclusively | 32 | the file, scheduled, then `data\\`, then "
    "the install folder | nothing |",
    "| no working copy can be made (no temporary folder) | 32 | the running uninstaller, scheduled, then the "
    "install folder | nothing |",
    "| nothing held | 0 | nothing (the original's file and the install folder go through the handles held "
    "before the hand-over) | nothing |",
    "| `uninstall.lst` naming earlier versions' files, `..\\`, drive and rooted paths | 0 | the user's own file "
    "and its folder; every victim outside the folder whole | as before |",
    "| `uninstall.lst` without its header, of another version, or over 256 KiB | 0 | the file the list names "
    "(no list: the payload alone is removed) | as before |",
    "",
    "Silent mode and a running client (`tests/e2e/test_wizard_client.py`): a client that keeps one of its files "
    "open without sharing, as Windows keeps a running program's files, is closed by `/verysilent` before anything "
    "is written, whether it ends on the close request or has to be ended after 3000 ms: exit 1, the held file "
    "replaced (before, exit 4 with that file left at the earlier version).",
    "",
    "A scheduled deletion acts on the path at the restart, not on a handle: the system removes a folder then only "
    "while it is empty, and a reinstallation before the restart loses the scheduled files of the same names.",
]


def write_page(results, missing, ctest_status, fuzz, fuzz_status, fuzz_seconds, when, commit, build_dir):
    result_dir = os.path.join(build_dir, "artifacts", "reliability")
    cases = [c for m in MODULES if m in results for c in results[m]["cases"]]
    faults = [c for c in cases if c["kind"] == "fault"]
    hostile = [c for c in cases if c["kind"] == "hostile"]
    tables = []
    for c in hostile:
        if c["table"] not in tables:
            tables.append(c["table"])

    def tally(items):
        passed = sum(1 for c in items if c["passed"])
        return "%d tried, %d ended in their defined outcome, %d did not" % (len(items), passed, len(items) - passed)

    out = ["# Reliability figures", "",
           "Written by `tests/reliability/figures.py` on %s from the run it made then, on commit %s. "
           "Run it again to renew every figure on this page:" % (when, commit), "",
           "```", "cmake --preset win32 && cmake --build --preset win32",
           "cmake --preset fuzz && cmake --build --preset fuzz",
           "tests/reliability/figures.py --fuzz-seconds %d" % fuzz_seconds, "```", "",
           "The program under test is the shipped 32-bit `velora_setup.exe` under Wine 10 in WoW64 mode (tools/wow64), "
           "each case in a fresh copy of a Wine prefix; the fuzz targets are the native decision logic under AddressSanitizer and "
           "UndefinedBehaviorSanitizer. Per-case data: `%s`." % shown_path(
               os.path.join(build_dir, "artifacts", "reliability", "*.json")), "",
           "## Summary", "",
           "- Fault cases: %s." % tally(faults),
           "- Hostile inputs: %s, in %d tables." % (tally(hostile), len(tables))]
    total_exec = sum(n for _, n, _ in fuzz)
    findings = sum(m for _, _, m in fuzz)
    out.append("- Fuzzing: %d targets, %d seconds each, %d executions in all, %d findings." % (
        len(fuzz), fuzz_seconds, total_exec, findings))
    if missing:
        out.append("- **Modules without results** (did not run or did not start): %s." % ", ".join(missing))
    if ctest_status != 0:
        out.append("- CTest ended with status %d (see `%s`)." % (ctest_status, shown_path(
            os.path.join(result_dir, "ctest.log"))))
    if fuzz_status != 0:
        out.append("- The fuzz run ended with status %d (see `%s`)." % (fuzz_status, shown_path(
            os.path.join(result_dir, "fuzz.log"))))
    out += ["", "## Fault injection", "",
            "Each fault is injected into a whole installation; the outcome is what the program did, and the case "
            "passed when that is the defined outcome and nothing else was lost.", "",
            "| Fault | Outcome | Result |", "|---|---|---|"]
    out += case_rows(faults)
    out += ["", "## Hostile inputs", ""]
    for table in tables:
        rows = [c for c in hostile if c["table"] == table]
        out += ["### %s (%s)" % (table[0].upper() + table[1:], tally(rows)), "", "| Input | Outcome | Result |",
                "|---|---|---|"]
        out += case_rows(rows)
        out.append("")
    out += ["## Fuzzing", "", "`tests/fuzz/run_long.sh all %d`: libFuzzer, restarted after a failure until the "
            "time is used up; a finding is one distinct failure (the findings are listed in "
            "`%s`)." % (fuzz_seconds, shown_path(os.path.join(result_dir, "fuzz.log"))), "",
            "| Target | Executions | Findings |", "|---|---|---|"]
    out += ["| %s | %d | %d |" % row for row in fuzz]
    out += [""] + UNINSTALLER_OUTCOMES + [""]
    os.makedirs(os.path.dirname(PAGE), exist_ok=True)
    with open(PAGE, "w", encoding="utf-8") as f:
        f.write("\n".join(out))
    return faults, hostile


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build-dir", default=os.path.join(REPO, "build", "win32"),
                        help="the configured and built tree (default: build/win32)")
    parser.add_argument("--fuzz-seconds", type=int, default=60, help="fuzzing time per target (default: 60)")
    parser.add_argument("--fuzz-build-dir", default=None, help="the fuzz build tree (default: build/fuzz)")
    parser.add_argument("--jobs", type=int, default=2, help="CTest's parallel jobs (default: 2)")
    args = parser.parse_args(argv[1:])
    if args.fuzz_seconds <= 0:
        parser.error("--fuzz-seconds must be positive")
    build_dir = os.path.abspath(args.build_dir)
    if not os.path.isfile(os.path.join(build_dir, "CTestTestfile.cmake")):
        sys.stderr.write("%s is not a configured build tree\n" % build_dir)
        return 2
    result_dir = os.path.join(build_dir, "artifacts", "reliability")
    os.makedirs(result_dir, exist_ok=True)
    for path in glob.glob(os.path.join(result_dir, "*.json")):
        os.unlink(path)
    when = datetime.datetime.now().astimezone().strftime("%Y-%m-%d %H:%M %Z")

    ctest_status, _ = run_logged(["ctest", "--test-dir", build_dir, "-L", "reliability", "-j", str(args.jobs),
                                  "--output-on-failure"], os.path.join(result_dir, "ctest.log"))
    results = read_results(result_dir)
    missing = [m for m in MODULES if m not in results]
    if len(missing) == len(MODULES):
        sys.stderr.write("no module wrote results (are the reliability tests registered in %s?)\n" % build_dir)
        return 2

    env = dict(os.environ)
    if args.fuzz_build_dir:
        env["VELORA_FUZZ_BUILD_DIR"] = os.path.abspath(args.fuzz_build_dir)
    fuzz_status, lines = run_logged(["bash", os.path.join(REPO, "tests", "fuzz", "run_long.sh"), "all",
                                     str(args.fuzz_seconds)], os.path.join(result_dir, "fuzz.log"), env=env)
    fuzz = [(m.group(1), int(m.group(2)), int(m.group(3))) for m in map(FUZZ_LINE.match, lines) if m]
    if not fuzz:
        sys.stderr.write("the fuzz run reported no target (status %d)\n" % fuzz_status)
        return 2

    faults, hostile = write_page(results, missing, ctest_status, fuzz, fuzz_status, args.fuzz_seconds, when,
                                 git_commit(), build_dir)
    failed = [c for c in faults + hostile if not c["passed"]]
    sys.stdout.write("wrote %s: %d fault cases, %d hostile inputs, %d failed; fuzz findings: %d\n" % (
        os.path.relpath(PAGE, REPO), len(faults), len(hostile), len(failed), sum(m for _, _, m in fuzz)))
    return 0 if not failed and not missing and ctest_status == 0 and fuzz_status == 0 else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
