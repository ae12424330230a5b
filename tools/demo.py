#!/usr/bin/env python3
"""Runs the setup program in a sandbox Wine prefix and prints what it installed.

Usage: demo.py --setup EXE --probe EXE --inspect EXE --template DIR [setup arguments...]
Without arguments the wizard runs: on the caller's display when there is one (the user clicks through it), else
under a private Xvfb, where a one-click installation is driven with real mouse clicks and a screenshot of every
page is saved under out/screens/. With "/verysilent" (and its optional directory) the silent mode runs.
The sandbox is a fresh copy of the template prefix; it is removed afterwards (the logs are kept under out/demo/)."""
import argparse
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "harness"))
import velora_gui  # noqa: E402
import velora_wine  # noqa: E402

UNINSTALL_KEY = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Velora_Orvan专版"
VENDOR_KEY = "SOFTWARE\\norvik\\velora"
RUN_KEY = "Software\\Microsoft\\Windows\\CurrentVersion\\Run"
LINK = "Velora_Orvan专版.lnk"


def section(title):
    print("\n== %s ==" % title)


def summarize_files(box, install_dir):
    root = box.winpath_to_unix(install_dir)
    files, total = [], 0
    for dirpath, _, names in os.walk(root):
        for name in names:
            path = os.path.join(dirpath, name)
            files.append(os.path.relpath(path, root))
            total += os.path.getsize(path)
    section("Files in %s" % install_dir)
    print("%d files, %d bytes (%.1f MB)" % (len(files), total, total / 1e6))
    for sub in ("", "config", "data", "gamelogo"):
        n = sum(1 for f in files if (os.path.dirname(f).split(os.sep)[0] if os.sep in f else "") == sub)
        print("  %-10s %3d files" % (sub or "(root)", n))


def shown_value(value):
    """A value as regedit shows it: the text of a string, the number of a DWORD."""
    if value.get("text") is not None:
        return value["text"]
    if value.get("type") == 4 and value.get("size") == 4:  # REG_DWORD, little-endian
        return str(int.from_bytes(bytes.fromhex(value["hex"]), "little"))
    return "(type %s, %s bytes)" % (value.get("type"), value.get("size"))


def summarize_registry(box):
    section("Registry (HKLM, 32-bit view)")
    for key in (UNINSTALL_KEY, VENDOR_KEY, RUN_KEY):
        reply = box.reg(key)
        print(key + ("" if reply["exists"] else "  (missing)"))
        for name, value in sorted(reply.get("values", {}).items()):
            if key == RUN_KEY and name != "velora":
                continue
            print("  %-22s %s" % (name, shown_value(value)))
    if "velora" not in box.reg(RUN_KEY).get("values", {}):
        print("  (no start-up value \"velora\": only a custom installation with the start-up box ticked adds one)")


def summarize_shortcuts(box):
    folders = box.folders()
    quick = folders["appdata"] + "\\Microsoft\\Internet Explorer\\Quick Launch"
    group = folders["common_programs"] + "\\Velora_Orvan专版"
    links = [quick + "\\" + LINK, quick + "\\User Pinned\\TaskBar\\" + LINK, folders["common_desktop"] + "\\" + LINK,
             group + "\\" + LINK, group + "\\修复LSP.lnk", group + "\\卸载 Velora_Orvan专版.lnk"]
    section("Shortcuts")
    for path in links:
        info = box.probe("lnk", path)
        if not info.get("exists"):
            print("  missing: %s" % path)
            continue
        print("  %s\n      -> %s  (in %s, show %s)" % (path, info["target"], info["workdir"], info["showcmd_file"]))


def have_display():
    display = os.environ.get("DISPLAY")
    if not display:
        return False
    return subprocess.run(["xdpyinfo", "-display", display], stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL).returncode == 0


class ShownBox(velora_wine.WineBox):
    """A box whose programs use the caller's own display."""

    def env(self, extra=None):
        merged = {"DISPLAY": os.environ["DISPLAY"]}
        merged.update(extra or {})
        return super().env(merged)


def drive_one_click(box, setup, screens):
    """One-click installation under a private display, with a screenshot of each page."""
    os.makedirs(screens, exist_ok=True)
    proc = box.start(setup, [])

    def shot(name):
        path = box.screenshot(name)
        shutil.copy(path, os.path.join(screens, name + ".png"))
        print("  screenshot: %s" % os.path.join(screens, name + ".png"))

    welcome = box.wait_window(title="velora_Orvan专版", alpha=255, timeout=90)
    shot("1-welcome")
    button = velora_gui.find_child(welcome, text="PngButton")
    box.click(*velora_gui.center(button["rect"]))
    box.wait_window(cls="#32770", title="", alpha=255, timeout=90,
                    predicate=lambda w: velora_gui.rect_tuple(w["rect"])[2:] != (0, 0) and
                    w["rect"]["right"] - w["rect"]["left"] == 550)
    shot("2-progress")
    box.wait_window(cls="#32770", title="", timeout=120, alpha=None,
                    predicate=lambda w: w["rect"]["right"] - w["rect"]["left"] == 306 and
                    (velora_gui.effective_alpha(w) or 0) >= 100)
    shot("3-finish")
    code = proc.wait(timeout=120)
    box.wait_window(title="Velora", timeout=60)
    shot("4-client-started")
    return code


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--setup", required=True)
    ap.add_argument("--probe", required=True)
    ap.add_argument("--inspect", required=True)
    ap.add_argument("--template", required=True)
    ap.add_argument("--out", default="out/demo")
    ap.add_argument("--screens", default="out/screens")
    ap.add_argument("args", nargs="*")
    opts = ap.parse_args()
    # The box runs its programs from inside the prefix: every path it is given must be absolute.
    for name in ("setup", "probe", "inspect", "template", "out", "screens"):
        setattr(opts, name, os.path.abspath(getattr(opts, name)))
    os.environ["VELORA_PROBE"] = opts.probe
    os.environ["VELORA_INSPECT"] = opts.inspect
    velora_wine.ensure_template(opts.template)
    os.makedirs(opts.out, exist_ok=True)

    if opts.args:
        box = velora_wine.WineBox("demo", template=opts.template)
    elif have_display():
        box = ShownBox("demo", template=opts.template)
    else:
        box = velora_gui.GuiBox("demo", template=opts.template)

    with box:
        if opts.args:
            print("Running %s %s in a sandbox prefix..." % (os.path.basename(opts.setup), " ".join(opts.args)))
            result = box.run(opts.setup, opts.args, timeout=600)
            code, elapsed = result.returncode, "%.1f s" % result.elapsed
        elif isinstance(box, ShownBox):
            print("The wizard is open on your display; click through it (the sandbox ends when it exits).")
            result = box.run(opts.setup, [], timeout=3600)
            code, elapsed = result.returncode, "%.1f s" % result.elapsed
        else:
            print("No display: driving a one-click installation under a private Xvfb...")
            code, elapsed = drive_one_click(box, opts.setup, opts.screens), "-"
        print("exit code %d (%s)" % (code, elapsed))
        install_dir = box.reg(UNINSTALL_KEY).get("values", {}).get("InstallLocation", {}).get("text")
        if install_dir:
            summarize_files(box, install_dir)
            record = box.read_bytes(install_dir + "\\uninstall.dat")
            section("uninstall.dat")
            print("%d bytes; shortcut field %r, name field %r" % (
                len(record), record[:64].split(b"\0")[0].decode("gbk"), record[64:192].split(b"\0")[0].decode("gbk")))
        summarize_registry(box)
        summarize_shortcuts(box)
        log = box.winpath_to_unix("C:\\Windows\\install.log")
        section("C:\\Windows\\install.log")
        if os.path.exists(log):
            with open(log, "rb") as f:
                print(f.read().decode("gbk").replace("\r\n", "\n").rstrip())
            shutil.copy(log, os.path.join(opts.out, "install.log"))
        section("Programs started (stand-in log: name, command line, current directory)")
        for name, cmdline, cwd in box.standin_log():
            print("  %s\n      %s\n      in %s" % (name, cmdline, cwd))
        section("Reports scheduled for deletion at restart")
        for entry in box.probe("pending-renames").get("entries", []):
            if entry:
                print("  " + entry)
    return 0


if __name__ == "__main__":
    sys.exit(main())
