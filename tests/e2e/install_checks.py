"""What a silent installation must leave behind, as data plus the checks on it.

The tests describe a situation and call these checks with the directory the
installation should have used; every expected byte is built here from the
product's settings, never read back from the program under test.
"""

import os
import re
import time

from velora_wine import WineBox  # noqa: F401  (re-exported for the test modules)

DISPLAY_NAME = "Velora_Orvan专版"
SHORTCUT_NAME = "Velora_Orvan专版"
# The shipped program is 32-bit: on 64-bit Windows its %ProgramFiles% is the x86 folder.
DEFAULT_DIR = "C:\\Program Files (x86)\\velora_ds"
REPORT_TAG = "76275499_2012/2.4801.14500"
PUBLISHER = "Ostrel"
SUPPORT_URL = "https://www.ostrel.com/"
UNINSTALL_COMMANDS = (
    REPORT_TAG,
    "StatAgent.exe %s uninstall" % REPORT_TAG,
    "lspUnhook.exe",
    "ZEDurir.exe uninstall_icon",
    "ZEDurir64.exe uninstall_icon",
)

UNINSTALL_ROOT = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall"
UNINSTALL_KEY = UNINSTALL_ROOT + "\\" + DISPLAY_NAME
VENDOR_ROOT = "SOFTWARE\\norvik"
VENDOR_KEY = VENDOR_ROOT + "\\velora"
RUN_KEY = "Software\\Microsoft\\Windows\\CurrentVersion\\Run"
INSTALL_LOG = "C:\\Windows\\install.log"
REG_SZ = 1
REG_DWORD = 4
DISPLAY_VERSION = "2.4801.14500"
# The values of the list of installed programs that deployment tools read, written after the ten and not logged.
LISTING_NAMES = ("DisplayVersion", "EstimatedSize", "InstallDate", "NoModify", "NoRepair")
CLUSTER = 4096
# Exit code of a run that could not complete the payload or the record and put everything back (README).
EXIT_NOTHING_CHANGED = 6

# Rights that let a holder change a folder's contents or its protection.
_WRITE_RIGHTS = (0x2 | 0x4 | 0x10 | 0x40 | 0x100 | 0x10000 | 0x40000 | 0x80000
                 | 0x10000000 | 0x40000000)
_SDDL_RIGHTS = {
    "GA": 0x10000000, "GR": 0x80000000, "GW": 0x40000000, "GX": 0x20000000,
    "FA": 0x1F01FF, "FR": 0x120089, "FW": 0x120116, "FX": 0x1200A0,
    "RC": 0x20000, "SD": 0x10000, "WD": 0x40000, "WO": 0x80000,
    "CC": 0x1, "DC": 0x2, "LC": 0x4, "SW": 0x8, "RP": 0x10, "WP": 0x20, "DT": 0x40, "LO": 0x80,
    "CR": 0x100,
}


def gbk(text):
    return text.encode("gbk")


# ---- the build under test ---------------------------------------------------------

def setup_exe():
    return os.environ["VELORA_SETUP_EXE"]


def payload_entries():
    """Payload destinations in resource order, '/' separated."""
    with open(os.environ["VELORA_PAYLOAD_LIST"], encoding="utf-8") as f:
        return [line.rstrip("\r\n") for line in f if line.strip()]


def payload_bytes(entry):
    with open(os.path.join(os.environ["VELORA_PAYLOAD_DIR"], *entry.split("/")), "rb") as f:
        return f.read()


def run_setup(box, *args, env=None, watch_log=False):
    return box.run(setup_exe(), list(args), env=env, timeout=180, watch_log=watch_log)


# ---- expected data -------------------------------------------------------------------

def field(text_bytes, width):
    assert len(text_bytes) < width
    return text_bytes + b"\0" * (width - len(text_bytes))


def expected_record():
    data = field(gbk(SHORTCUT_NAME + ".lnk"), 64) + field(gbk(DISPLAY_NAME), 128)
    for command in UNINSTALL_COMMANDS:
        data += field(gbk(command), 128)
    return data


def expected_file_list():
    """uninstall.lst: the header line, then every payload file and the record, relative with '\\', CR LF each."""
    lines = ["VeloraFiles 1"] + [e.replace("/", "\\") for e in payload_entries()] + ["uninstall.dat"]
    return b"".join(gbk(line) + b"\r\n" for line in lines)


def expected_registry(install_dir):
    """(key, value name, text) in the order the program writes them."""
    client = install_dir + "\\velora.exe"
    uninstaller = install_dir + "\\unist000.exe"
    return [
        (UNINSTALL_KEY, "DisplayName", DISPLAY_NAME),
        (UNINSTALL_KEY, "InstallLocation", install_dir),
        (UNINSTALL_KEY, "UninstallString", '"%s"' % uninstaller),
        (UNINSTALL_KEY, "QuietUninstallString", '"%s" -s' % uninstaller),
        (UNINSTALL_KEY, "DisplayIcon", client),
        (VENDOR_KEY, "path", client),
        (UNINSTALL_KEY, "Publisher", PUBLISHER),
        (UNINSTALL_KEY, "URLInfoAbout", SUPPORT_URL),
        (UNINSTALL_KEY, "URLUpdateInfo", SUPPORT_URL),
        (UNINSTALL_KEY, "HelpLink", SUPPORT_URL),
    ]


def expected_log(install_dir, failures=()):
    """The log of one installation; `failures` are the lines of what the payload step could not write, which come
    first (see failure_lines)."""
    lines = list(failures) + [install_dir + "\\uninstall.dat", "create file succeed"]
    for _key, _name, text in expected_registry(install_dir):
        lines.append("value data: " + text)
        lines.append("len :%d" % (len(text.encode("utf-16-le")) // 2))
    return b"".join(gbk(line) + b"\r\n" for line in lines)


def expected_shortcuts(box, install_dir):
    """(link path, target) of the six shortcuts."""
    folders = box.folders()
    quick_launch = folders["appdata"] + "\\Microsoft\\Internet Explorer\\Quick Launch"
    group = folders["common_programs"] + "\\" + DISPLAY_NAME
    client = install_dir + "\\velora.exe"
    return [
        (quick_launch + "\\" + SHORTCUT_NAME + ".lnk", client),
        (quick_launch + "\\User Pinned\\TaskBar\\" + SHORTCUT_NAME + ".lnk", client),
        (folders["common_desktop"] + "\\" + SHORTCUT_NAME + ".lnk", client),
        (group + "\\" + SHORTCUT_NAME + ".lnk", client),
        (group + "\\修复LSP.lnk", install_dir + "\\LspUnhook.exe"),
        (group + "\\卸载 " + DISPLAY_NAME + ".lnk", install_dir + "\\unist000.exe"),
    ]


def report_line_pattern(box):
    temp = box.folders()["temp"]
    if not temp.endswith("\\"):
        temp += "\\"
    return re.compile(r'"(?P<path>(?P<folder>%sVeloraReport-[0-9A-Fa-f]{8})\\(?P<name>Ver[0-9A-Fa-f]{1,4}\.(?i:tmp)))"'
                      r' %s/2 startinstall' % (re.escape(temp), re.escape(REPORT_TAG)))


# ---- checks -----------------------------------------------------------------------------

def check_exit(tc, result, code):
    tc.assertEqual(result.returncode, code, "exit code of %r" % (result,))


def check_payload(tc, box, install_dir, held=None, exact_tree=False):
    """Every payload file byte-equal to its source; `held` keeps its old bytes."""
    entries = payload_entries()
    tc.assertEqual(len(entries), 106, "payload list")
    wrong = []
    for entry in entries:
        path = install_dir + "\\" + entry.replace("/", "\\")
        if not box.exists(path):
            wrong.append("%s missing" % path)
        elif held is not None and entry == held[0]:
            if box.read_bytes(path) != held[1]:
                wrong.append("%s (held open) was replaced" % path)
        elif box.read_bytes(path) != payload_bytes(entry):
            wrong.append("%s differs from the payload" % path)
    tc.assertEqual(wrong, [], "payload files")
    # A payload file is written as a new file next to its place first; none of those may stay behind.
    root = box.winpath_to_unix(install_dir)
    left = [os.path.join(d, n) for d, _dirs, files in os.walk(root) for n in files
            if re.fullmatch(r"vel[0-9A-Fa-f]{1,4}\.tmp", n, re.I)]
    tc.assertEqual(left, [], "new files left behind")
    # The private folder of the commit (staged and earlier files, the journal) goes once the commit is done.
    private = [n for n in os.listdir(root) if n.lower().startswith("~velora.")] if os.path.isdir(root) else []
    tc.assertEqual(private, [], "private folders left behind")
    if exact_tree:
        root = box.winpath_to_unix(install_dir)
        found = set()
        for dirpath, _dirs, files in os.walk(root):
            for name in files:
                found.add(os.path.relpath(os.path.join(dirpath, name), root).replace(os.sep, "/"))
        tc.assertEqual(found, set(entries) | {"uninstall.dat", "uninstall.lst"}, "files of %s" % install_dir)


def failure_lines(install_dir, entries, what, error=None):
    """The log lines of payload entries that were not written: each path, what failed ("link refused", "open failed",
    "write failed", "replace failed") and, except for a link, the system error."""
    lines = []
    for entry in entries:
        lines += [install_dir + "\\" + entry.replace("/", "\\"), what]
        if error is not None:
            lines.append("error code   %d" % error)
    return lines


def check_log_lines(tc, box, lines):
    """The log of a run that put everything back: only what it could not write (and the links it left alone)."""
    tc.assertEqual(box.read_bytes(INSTALL_LOG).decode("gbk", "replace").split("\r\n"), list(lines) + [""],
                   "install.log lines")


def check_record_and_log(tc, box, install_dir, failures=()):
    tc.assertEqual(box.read_bytes(install_dir + "\\uninstall.dat"), expected_record(), "uninstall.dat")
    tc.assertEqual(box.read_bytes(install_dir + "\\uninstall.lst"), expected_file_list(), "uninstall.lst")
    actual = box.read_bytes(INSTALL_LOG)
    tc.assertEqual(actual.decode("gbk", "replace").split("\r\n"),
                   expected_log(install_dir, failures).decode("gbk").split("\r\n"), "install.log lines")
    tc.assertEqual(actual, expected_log(install_dir, failures), "install.log bytes")


def check_sz(tc, value, text, where):
    tc.assertIsNotNone(value, "%s missing" % where)
    tc.assertEqual(value["type"], REG_SZ, "%s type" % where)
    tc.assertEqual(value["hex"], (text + "\0").encode("utf-16-le").hex(),
                   "%s data (REG_SZ with its NUL), text %r" % (where, value.get("text")))


def estimated_size_kib():
    """The payload, the 832-byte record and the file list, each in whole 4 KiB clusters, in KiB: the free-space
    check's figure."""
    sizes = [len(payload_bytes(entry)) for entry in payload_entries()] + [len(expected_record()),
                                                                          len(expected_file_list())]
    return sum((size + CLUSTER - 1) // CLUSTER * CLUSTER for size in sizes) // 1024


def install_dates():
    """The local dates an installation that just ended may carry: today's, or yesterday's across midnight."""
    now = time.time()
    return {time.strftime("%Y%m%d", time.localtime(now)), time.strftime("%Y%m%d", time.localtime(now - 3600))}


def check_dword(tc, value, number, where):
    tc.assertIsNotNone(value, "%s missing" % where)
    tc.assertEqual(value["type"], REG_DWORD, "%s type" % where)
    tc.assertEqual(value["hex"], number.to_bytes(4, "little").hex(), "%s data (REG_DWORD %d)" % (where, number))


def check_listing(tc, values):
    """The five values deployment tools read, with their types, in the Uninstall key's values as box.reg gives
    them."""
    check_sz(tc, values.get("DisplayVersion"), DISPLAY_VERSION, "DisplayVersion")
    check_dword(tc, values.get("EstimatedSize"), estimated_size_kib(), "EstimatedSize")
    date = values.get("InstallDate")
    tc.assertIsNotNone(date, "InstallDate missing")
    tc.assertEqual(date["type"], REG_SZ, "InstallDate type")
    tc.assertIn(bytes.fromhex(date["hex"]).decode("utf-16-le"), {d + "\0" for d in install_dates()}, "InstallDate")
    check_dword(tc, values.get("NoModify"), 1, "NoModify")
    check_dword(tc, values.get("NoRepair"), 1, "NoRepair")


def check_registry(tc, box, install_dir, kept_uninstall_values=()):
    """The ten values and the five of the list of installed programs, nothing else in the two keys, no start-up
    entry.

    kept_uninstall_values names values of an earlier Uninstall key that were
    meant to survive the installation.
    """
    keys = {}
    for key, name, text in expected_registry(install_dir):
        if key not in keys:
            keys[key] = box.reg(key)
            tc.assertTrue(keys[key]["exists"], "key %s" % key)
        check_sz(tc, keys[key]["values"].get(name), text, "%s\\%s" % (key, name))
    for key, reply in keys.items():
        names = {n for k, n, _t in expected_registry(install_dir) if k == key}
        if key == UNINSTALL_KEY:
            names |= set(kept_uninstall_values) | set(LISTING_NAMES)
            check_listing(tc, reply["values"])
        tc.assertEqual(set(reply["values"]), names, "values of %s" % key)
    run = box.reg(RUN_KEY)
    tc.assertNotIn("velora", {n.lower() for n in run["values"]}, "start-up entry written in a silent mode")
    check_nothing_in_64bit_view(tc, box)


def check_nothing_in_64bit_view(tc, box):
    """A 32-bit program on 64-bit Windows writes the 32-bit view of HKLM only."""
    tc.assertFalse(box.reg64(UNINSTALL_KEY)["exists"], "Uninstall key in the 64-bit view")
    tc.assertFalse(box.reg64(VENDOR_ROOT)["exists"], "vendor key in the 64-bit view")
    tc.assertNotIn("velora", {n.lower() for n in box.reg64(RUN_KEY)["values"]}, "start-up value in the 64-bit view")


def check_shortcuts(tc, box, install_dir):
    wrong = []
    for link, target in expected_shortcuts(box, install_dir):
        info = box.probe("lnk", link)
        if not info["exists"] or not info["loaded"]:
            wrong.append((link, "missing or not a shell link", info))
            continue
        actual = (info["target"], info["workdir"], info["showcmd_file"], info["args"], info["description"],
                  info["hotkey"])
        expected = (target, install_dir, 1, "", "", 0)
        if actual != expected:
            wrong.append((link, "(target, workdir, showcmd, args, description, hotkey)", actual, expected))
    tc.assertEqual(wrong, [], "shortcuts")
    group = box.winpath_to_unix(box.folders()["common_programs"] + "\\" + DISPLAY_NAME)
    tc.assertEqual(sorted(os.listdir(group)),
                   sorted([SHORTCUT_NAME + ".lnk", "修复LSP.lnk", "卸载 " + DISPLAY_NAME + ".lnk"]),
                   "start-menu group")


def check_run_log(tc, box, entries, install_dir, step):
    """The three programs of one silent run, in order; returns the report copy's match."""
    tc.assertEqual(len(entries), 3, "stand-in log of one run: %r" % (entries,))
    names = [e[0] for e in entries]
    m = report_line_pattern(box).fullmatch(entries[0][1])
    tc.assertIsNotNone(m, "report command line %r" % entries[0][1])
    tc.assertEqual(names[0], m.group("name"), "report program name")
    worker_dir = install_dir.replace("\\", "/")
    tc.assertEqual(entries[1][:2], ("StatAgent.exe", '"%s/StatAgent.exe" %s/%d install'
                                    % (worker_dir, REPORT_TAG, step)), "install report")
    tc.assertEqual(entries[2][:2], ("ZEDurir64.exe", '"%s\\ZEDurir64.exe" -install_icon_animation %s'
                                    % (install_dir, SHORTCUT_NAME)), "icon tool")
    return m


def sddl_aces(sddl):
    """(type, rights mask, sid) of each ACE of the DACL part, plus the owner SID."""
    owner = re.search(r"O:([^:()]+?)(?=[DGS]:|$)", sddl)
    dacl = re.search(r"D:([A-Z]*)((?:\([^)]*\))*)", sddl)
    aces = []
    for ace in re.findall(r"\(([^)]*)\)", dacl.group(2) if dacl else ""):
        parts = ace.split(";")
        rights = parts[2]
        if rights.lower().startswith("0x"):
            mask = int(rights, 16)
        else:
            mask = 0
            for i in range(0, len(rights), 2):
                mask |= _SDDL_RIGHTS[rights[i:i + 2]]
        aces.append((parts[0], mask, parts[5]))
    return (owner.group(1) if owner else None), aces


def check_report_copy(tc, box, match):
    """The report copy sits in a folder of its own, which only privileged accounts
    may change, and both are set to go at the next restart (copy first)."""
    copy_path, folder = match.group("path"), match.group("folder")
    tc.assertTrue(box.exists(copy_path), "report copy %s" % copy_path)
    tc.assertEqual(os.listdir(box.winpath_to_unix(folder)), [os.path.basename(box.winpath_to_unix(copy_path))],
                   "contents of the private folder")
    # Wine keeps no file DACLs, only what maps onto Unix permission bits, so
    # this can check who may write, not the exact list of entries.
    sddl = box.probe("acl", folder)["sddl"]
    tc.assertIsNotNone(sddl, "DACL of %s" % folder)
    owner, aces = sddl_aces(sddl)
    for ace_type, mask, sid in aces:
        if ace_type == "A" and mask & _WRITE_RIGHTS:
            tc.assertIn(sid, ("SY", "BA", owner), "write access for %s in %s" % (sid, sddl))
        tc.assertNotIn(sid, ("WD", "AU"), "ACE for %s in %s" % (sid, sddl))
    entries = box.probe("pending-renames")["entries"]
    pairs = [(entries[i], entries[i + 1]) for i in range(0, len(entries) - 1, 2)]
    wanted = [("\\??\\" + copy_path).lower(), ("\\??\\" + folder).lower()]
    found = [i for i, (src, _dst) in enumerate(pairs) if src.lower() in wanted]
    tc.assertEqual([pairs[i][0].lower() for i in found], wanted,
                   "PendingFileRenameOperations %r" % (entries,))
    tc.assertEqual([pairs[i][1] for i in found], ["", ""], "deletions, not renames: %r" % (entries,))


def check_installation(tc, box, install_dir, runs_logged=1, step=0, held=None, exact_tree=False,
                       kept_uninstall_values=(), failures=()):
    """Everything one silent installation leaves; the stand-in log's last run is checked. `failures` are the log
    lines of payload files that could not be written (failure_lines)."""
    check_payload(tc, box, install_dir, held=held, exact_tree=exact_tree)
    check_record_and_log(tc, box, install_dir, failures)
    check_registry(tc, box, install_dir, kept_uninstall_values)
    check_shortcuts(tc, box, install_dir)
    log = box.standin_log()
    tc.assertEqual(len(log), 3 * runs_logged, "stand-in log %r" % (log,))
    match = check_run_log(tc, box, log[-3:], install_dir, step)
    check_report_copy(tc, box, match)
    return log


def check_complete(tc, box, install_dir):
    """A complete installation's files, record, list, log, registry values and shortcuts (the stand-in log aside,
    which counts every run)."""
    check_payload(tc, box, install_dir, exact_tree=True)
    check_record_and_log(tc, box, install_dir)
    check_registry(tc, box, install_dir)
    check_shortcuts(tc, box, install_dir)


def check_nothing_written(tc, box, before, result):
    """A refused run: no file anywhere in drive_c changed, no key, no program started."""
    check_exit(tc, result, 2)
    after = box.snapshot()
    added = sorted(set(after) - set(before))
    removed = sorted(set(before) - set(after))
    changed = sorted(p for p in set(before) & set(after) if before[p] != after[p] and before[p][0] != -1)
    tc.assertEqual((added, removed, changed), ([], [], []), "drive_c changed by a refused run")
    tc.assertFalse(box.exists(INSTALL_LOG), "install.log written")
    tc.assertEqual(box.standin_log(), [], "programs started by a refused run")
    tc.assertFalse(box.reg(UNINSTALL_KEY)["exists"], "Uninstall key written")
    tc.assertFalse(box.reg(VENDOR_ROOT)["exists"], "vendor key written")
