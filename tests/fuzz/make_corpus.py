#!/usr/bin/env python3
"""Writes the seed inputs of the fuzz targets into tests/fuzz/corpus/<target>/.

The seeds are the hostile inputs the logic has to survive: silent-mode argument shapes, record files of every
boundary size, environment values and current directories that do not fit, placeholders without their brace, and
double-byte characters whose trail byte looks like a separator or a forbidden character. Each file follows the input
layout described at the top of its target's fuzz_<target>.cpp. The output is the same on every run; files written
here are overwritten, other files in the folders (for example reproducers added by hand) are left alone.

Usage: make_corpus.py [CORPUS_DIR]   (default: the corpus folder next to this script)
"""

import os
import sys

PATH_BYTES = 260

# Code page 936 characters whose trail byte is a single-byte character the logic looks for.
DAO = "禱".encode("gbk")  # B6 5C: trail byte '\'
DONG = "東".encode("gbk")  # 96 7C: trail byte '|'
SHORTCUT_NAME = "Velora_Orvan专版".encode("gbk")
REPORT_TAG = b"76275499_2012/2.4801.14500"


def field(data: bytes, width: int) -> bytes:
    """data cut or NUL-padded to exactly width bytes."""
    return data[:width] + b"\0" * (width - len(data[:width]))


def filled(prefix: bytes, length: int, fill: bytes = b"a") -> bytes:
    """prefix followed by `fill` up to exactly length bytes."""
    body = prefix + fill * length
    return body[:length]


# ---- install_dir: flags, configured InstallDir (260 raw), variable value (400), current directory (300) ----

def install_dir(configured: bytes, value: bytes = None, cwd: bytes = b"D:\\work") -> bytes:
    defined = value is not None
    return bytes([1 if defined else 0]) + field(configured, PATH_BYTES) + field(value or b"", 400) + field(cwd, 300)


DEFAULT_DIR = b"{PROGRAMFILES}/velora_ds"
INSTALL_DIR = {
    "default_programfiles": install_dir(DEFAULT_DIR, b"C:\\Program Files"),
    "default_programfiles_x86": install_dir(DEFAULT_DIR, b"C:\\Program Files (x86)"),
    "default_value_ends_with_separator": install_dir(DEFAULT_DIR, b"C:\\Program Files\\"),
    "default_value_empty": install_dir(DEFAULT_DIR, b""),
    "default_variable_undefined": install_dir(DEFAULT_DIR),
    "default_value_relative": install_dir(DEFAULT_DIR, b"apps"),
    "brace_missing": install_dir(b"{PROGRAMFILES/velora_ds", b"C:\\P"),
    "brace_open_only": install_dir(b"{", b"C:\\P"),
    "brace_empty_name": install_dir(b"{}/velora", b"C:\\P"),
    "brace_last": install_dir(b"{PROGRAMFILES}", b"E:\\P"),
    "brace_then_one_character": install_dir(b"{PROGRAMFILES}/", b"E:\\P"),
    "brace_twice": install_dir(b"{A}{B}/x", b"E:\\P"),
    "brace_closing_first": install_dir(b"}{A}/x", b"E:\\P"),
    "brace_trail_7D_in_name": install_dir(b"{\x81\x7d}/x", b"E:\\P"),  # 0x7D '}' as a trail byte
    "dbcs_dao_after_brace": install_dir(b"{PROGRAMFILES}" + DAO + b"x", b"C:\\Program Files"),
    "dbcs_dong_after_brace": install_dir(b"{PROGRAMFILES}" + DONG, b"C:\\Program Files"),
    "dbcs_dao_in_name": install_dir(b"{" + DAO + b"}/x", b"C:\\P"),
    "dbcs_value_ends_with_dao": install_dir(DEFAULT_DIR, b"C:\\" + DAO),
    "dbcs_value_ends_with_dong": install_dir(DEFAULT_DIR, b"C:\\" + DONG),
    "dbcs_cwd_ends_with_dao": install_dir(b"velora", cwd=b"D:\\" + DAO),
    "dbcs_rest": install_dir(b"{PROGRAMFILES}/" + DAO + b"/" + DONG + b"/" + SHORTCUT_NAME, b"C:\\P"),
    "relative": install_dir(b"velora"),
    "relative_dotdot": install_dir(b"../../Windows/System32"),
    "rooted_without_drive": install_dir(b"\\velora"),
    "drive_relative": install_dir(b"C:velora"),
    "drive_absolute_slashes": install_dir(b"E:/Games/velora"),
    "unc": install_dir(b"\\\\srv\\share\\velora"),
    "colon_later": install_dir(b"ab:c\\d"),
    "question_marks": install_dir(b"{PROGRAMFILES}/a??b", b"C:\\P"),
    "slash_run": install_dir(b"////", b"C:\\P"),
    "cwd_root": install_dir(b"velora", cwd=b"D:\\"),
    "cwd_empty": install_dir(b"velora", cwd=b""),
    "cwd_259": install_dir(b"v", cwd=filled(b"D:\\", 259, b"w")),
    "cwd_fits_exactly": install_dir(b"v", cwd=filled(b"D:\\", 257, b"w")),  # 257 + '\' + 'v' = 259
    "cwd_one_too_long": install_dir(b"vv", cwd=filled(b"D:\\", 257, b"w")),
    "value_259": install_dir(DEFAULT_DIR, filled(b"C:\\", 259, b"p")),
    "value_260": install_dir(DEFAULT_DIR, filled(b"C:\\", 260, b"p")),
    "value_400": install_dir(DEFAULT_DIR, filled(b"C:\\", 400, b"p")),
    "value_fits_exactly": install_dir(b"{V}/x", filled(b"C:\\", 257, b"v")),  # 257 + '\' + 'x' = 259
    "value_one_too_long": install_dir(b"{V}/xy", filled(b"C:\\", 257, b"v")),
    "configured_259": install_dir(filled(b"C:/", 259, b"c")),
    "configured_260_no_terminator": install_dir(filled(b"C:/", 260, b"c")),
    "configured_259_ends_with_lead": install_dir(filled(b"C:/", 258, b"c") + b"\x81"),
    "configured_placeholder_259": install_dir(filled(b"{V}/", 259, b"r"), b"C:\\"),
    "empty": install_dir(b""),
}


# ---- forms: the entry-form InstallDir, 260 bytes as they are ----

FORMS = {
    "two_trailing_blanks": b"D:\\Games\\Velora  ",
    "trailing_separator": b"D:\\Games\\Velora\\",
    "trailing_separators_doubled": b"D:\\Games\\Velora\\\\",
    "slashes": b"D:/Games/Velora",
    "slashes_trailing": b"D:/Games/Velora/",
    "mixed_separators": b"D:\\Games/Velora\\/",
    "program_files": b"C:\\Program Files\\velora_ds",
    "drive_root": b"C:\\",
    "drive_only": b"C:",
    "unc": b"\\\\srv\\share\\velora\\",
    "empty": b"",
    "blank": b" ",
    "blanks": b"   ",
    "blank_then_text": b" x  ",
    "separator_only": b"\\",
    "dbcs_dao_last": b"D:\\" + DAO,
    "dbcs_dao_then_separator": b"D:\\" + DAO + b"\\",
    "dbcs_dao_inside": b"D:\\" + DAO + b"\\x",
    "dbcs_dong_last": b"D:\\" + DONG,
    "dbcs_name": b"D:\\" + SHORTCUT_NAME + b"  ",
    "dbcs_lead_before_blank": b"D:\\x\x81 ",
    "dbcs_lead_last": b"D:\\x\x81",
    "dotdot": b"D:\\Games\\..\\..\\Windows",
    "question_marks": b"D:\\a??b",
    "len_258": filled(b"D:\\", 258),
    "len_259": filled(b"D:\\", 259),
    "len_259_trailing_separator": filled(b"D:\\", 258) + b"\\",
    "len_259_blanks": filled(b"D:\\x", 259, b" "),
    "len_260_no_terminator": filled(b"D:\\", 260),
    "len_260_blanks_no_terminator": filled(b"D:\\x", 260, b" "),
    "len_260_dbcs_across_end": filled(b"D:\\", 258) + DAO,
    "len_260_dao_run": b"D:\\" + DAO * 128 + b"x",
}


# ---- restore_spaces: the silent-mode directory argument after its conversion ----

RESTORE_SPACES = {
    "empty": b"",
    "relative": b"velora",
    "relative_folders": b"Games\\Velora",
    "drive_only": b"D:",
    "drive_root": b"D:\\",
    "drive_root_slash": b"D:/",
    "drive_relative": b"D:Games",
    "drive_digit": b"1:\\x",
    "drive_question_mark": b"?:\\x",
    "rooted": b"\\Games",
    "unc": b"\\\\srv\\share\\dir",
    "unc_share_only": b"\\\\srv\\share",
    "unc_server_only": b"\\\\srv",
    "unc_server_separator": b"\\\\srv\\",
    "unc_no_server": b"\\\\\\share",
    "unc_slashes": b"//srv/share",
    "unc_dbcs_dao_server": b"\\\\" + DAO + b"\\share",
    "unc_dbcs_lead_last": b"\\\\srv\\\x81",
    "spaces_example": b"D:\\Games?Velora",
    "question_run": b"????",
    "question_run_259": filled(b"D:\\", 259, b"?"),
    "len_259": filled(b"D:\\", 259),
    "len_260": filled(b"D:\\", 260),
    "len_300": filled(b"D:\\", 300),
    "dbcs_dao": b"D:\\" + DAO + b"\\x?y",
    "dbcs_dong": b"D:\\" + DONG + b"?",
    "dbcs_name": b"C:\\" + SHORTCUT_NAME,
    "switch_as_directory": b"/verysilent",
}


# ---- previous_record: the record file's bytes ----

def record(first: bytes, second: bytes, tail: bytes = b"") -> bytes:
    return field(first, 64) + field(second, 128) + tail


OWN_RECORD = record(SHORTCUT_NAME + b".lnk", SHORTCUT_NAME,
                    field(REPORT_TAG, 128) + field(b"StatAgent.exe " + REPORT_TAG + b" uninstall", 128))
PREVIOUS_RECORD = {
    "size_0": b"",
    "size_1": b"V",
    "size_63": OWN_RECORD[:63],
    "size_64": OWN_RECORD[:64],
    "size_65": OWN_RECORD[:65],
    "size_191": OWN_RECORD[:191],
    "size_192": OWN_RECORD[:192],
    "own_record": OWN_RECORD,
    "inno": record(b"Inno Setup Uninstall Log (b)", b"{5E1C2D9A-0B7F-4C3E-9A61-2F4D8E7B1C90}"),
    "inno_case": record(b"inno Setup", b"x"),
    "inno_short": record(b"Inn", b"x"),
    "no_terminators": b"S" * 64 + b"N" * 128,
    "no_terminators_size_100": b"S" * 64 + b"N" * 36,
    "backslash": record(b"..\\..\\Windows\\evil.lnk", b"..\\..\\x"),
    "slash": record(b"a/b.lnk", b"SOFTWARE/x"),
    "dotdot": record(b"..", b".."),
    "colon": record(b"C:x.lnk", b"C:"),
    "dbcs_dao": record(DAO + b".lnk", DAO),
    "dbcs_dong": record(DONG + b".lnk", DONG + b"|"),
    "dbcs_lead_at_field_end": b"a" * 63 + b"\x81" + b"b" * 127 + b"\x81",
    "dbcs_lead_before_separator": record(b"\x81\\x", b"\x81/x"),
    "first_empty_second_set": record(b"", SHORTCUT_NAME),
    "first_set_second_empty": record(SHORTCUT_NAME + b".lnk", b""),
    "large": OWN_RECORD + bytes((i * 7 + 3) % 256 for i in range(100000 - len(OWN_RECORD))),
}


# ---- command_lines: flags, buffer size, directory (300), list slot (260 raw), arguments (300), shortcut name (80) ----

def command_lines(directory: bytes, slot: bytes, args: bytes = REPORT_TAG + b"/2 startinstall",
                  name: bytes = SHORTCUT_NAME, cap: int = PATH_BYTES, use64: bool = False) -> bytes:
    return (bytes([1 if use64 else 0]) + cap.to_bytes(2, "little") + field(directory, 300) + field(slot, PATH_BYTES)
            + field(args, 300) + field(name, 80))


WORKER_DIR = b"C:/Program Files/velora_ds/"
FRESH_COMMAND = b"StatAgent.exe " + REPORT_TAG + b"/0 install"
COMMAND_LINES = {
    "fresh_install": command_lines(WORKER_DIR, FRESH_COMMAND),
    "fresh_install_64": command_lines(b"C:\\Program Files\\velora_ds", FRESH_COMMAND, use64=True),
    "program_only": command_lines(WORKER_DIR, b"lspUnhook.exe"),
    "entry_leading_blank": command_lines(WORKER_DIR, b" x y"),
    "entry_blanks_only": command_lines(WORKER_DIR, b"   "),
    "entry_empty": command_lines(WORKER_DIR, b""),
    "entry_no_terminator": command_lines(b"D:/", b"a" * PATH_BYTES, cap=1299),
    "entry_no_terminator_blank": command_lines(b"D:/", b"p " + b"a" * (PATH_BYTES - 2), cap=1299),
    "entry_dbcs_lead_before_blank": command_lines(WORKER_DIR, b"a\x81 b c"),
    "entry_dbcs_dao": command_lines(WORKER_DIR, DAO + b".exe " + DAO),
    "dir_empty": command_lines(b"", FRESH_COMMAND),
    "dir_blanks": command_lines(b"C:/Program Files/x y/", FRESH_COMMAND),
    "dir_dbcs": command_lines(b"D:/" + DAO + b"/" + DONG + b"/", FRESH_COMMAND),
    "dir_259": command_lines(filled(b"C:/", 259, b"d"), b"x"),
    "dir_300": command_lines(filled(b"C:/", 300, b"d"), b"x", cap=1299),
    "dir_exact_fit_report": command_lines(filled(b"C:\\T\\", 259 - 3 - 10, b"t"), b"x", args=b"0123456789"),
    # '"' dir '\ZEDurir.exe"' ' -install_icon_animation ' name NUL: exactly 310 bytes
    "dir_exact_fit_icon": command_lines(filled(b"C:\\", 310 - 1 - 13 - 25 - 1 - len(SHORTCUT_NAME), b"i"), b"x"),
    "args_300": command_lines(WORKER_DIR, FRESH_COMMAND, args=filled(b"", 300, b"r")),
    "name_80": command_lines(b"C:\\v", b"x", name=filled(b"", 80, b"n")),
    "name_dbcs": command_lines(b"C:\\v", b"x", name=DAO + DONG + SHORTCUT_NAME, use64=True),
    "cap_0": command_lines(WORKER_DIR, FRESH_COMMAND, cap=0),
    "cap_1": command_lines(WORKER_DIR, FRESH_COMMAND, cap=1),
    "cap_2": command_lines(b"", b"", cap=2),
    "cap_3": command_lines(b"", b"", cap=3),
    "cap_259": command_lines(WORKER_DIR, FRESH_COMMAND, cap=259),
    "cap_310": command_lines(WORKER_DIR, FRESH_COMMAND, cap=310),
    "cap_1200": command_lines(filled(b"C:/", 290), FRESH_COMMAND, cap=1200),
}


# ---- run_mode: argument count (+ null vector flag), then UTF-16LE arguments each ended by a 0 unit ----

def run_mode(*args: str, null_vector: bool = False, count: int = None) -> bytes:
    n = len(args) if count is None else count
    head = bytes([n | (0x10 if null_vector else 0)])
    return head + b"".join(a.encode("utf-16-le") + b"\0\0" for a in args)


RUN_MODE = {
    "no_arguments": run_mode("setup.exe"),
    "silent_default": run_mode("setup.exe", "/verysilent"),
    "silent_default_count_3": run_mode("setup.exe", "/verysilent", "D:\\Target"),
    "silent_given": run_mode("setup.exe", "/verysilent", "x", "D:\\Games?Velora"),
    "silent_given_dbcs": run_mode("setup.exe", "/verysilent", "x", "D:\\禱\\東"),
    "silent_count_5": run_mode("setup.exe", "/verysilent", "a", "b", "c"),
    "silent_count_15": run_mode("setup.exe", "/verysilent", *[str(i) for i in range(13)]),
    "switch_upper": run_mode("setup.exe", "/VERYSILENT"),
    "switch_blank": run_mode("setup.exe", "/verysilent "),
    "switch_short": run_mode("setup.exe", "/verysilen"),
    "switch_second": run_mode("setup.exe", "x", "/verysilent"),
    "switch_third_count_4": run_mode("setup.exe", "x", "/verysilent", "D:\\x"),
    "switch_as_program": run_mode("/verysilent"),
    "switch_surrogates": run_mode("setup.exe", "/verysilent\U0001F600", "x", "y"),
    "count_0": run_mode(count=0),
    "count_0_null": run_mode(null_vector=True),
    "count_4_arguments_missing": run_mode("setup.exe", "/verysilent", count=4),
}


# ---- uninstall_record: the file's bytes ------------------------------------------------------------------------

def our_record(first=SHORTCUT_NAME + b".lnk", second=SHORTCUT_NAME, commands=None) -> bytes:
    commands = commands or [REPORT_TAG, b"StatAgent.exe " + REPORT_TAG + b" uninstall", b"lspUnhook.exe",
                            b"ZEDurir.exe uninstall_icon", b"ZEDurir64.exe uninstall_icon"]
    return field(first, 64) + field(second, 128) + b"".join(field(c, 128) for c in commands)


UNINSTALL_RECORD = {
    "ours": our_record(),
    "empty": b"",
    "short": our_record()[:831],
    "names_only": our_record()[:192],
    "long": our_record() + b"\0",
    "shortcut_climbs_out": our_record(first=b"..\\..\\..\\Windows\\notepad.exe"),
    "shortcut_unterminated": our_record(first=b"a" * 64),
    "name_empty": our_record(second=b""),
    "report_replaced": our_record(commands=[REPORT_TAG, b"cmd.exe /c del C:\\*", b"lspUnhook.exe",
                                            b"ZEDurir.exe uninstall_icon", b"ZEDurir64.exe uninstall_icon"]),
    "command_unterminated": our_record(commands=[REPORT_TAG, b"x" * 128, b"lspUnhook.exe",
                                                 b"ZEDurir.exe uninstall_icon", b"ZEDurir64.exe uninstall_icon"]),
    "dbcs_names": our_record(first=DAO + b".lnk", second=DONG),
}


# ---- uninstall_args: count, then NUL-ended UTF-16LE arguments --------------------------------------------------

def wide_args(*args: str) -> bytes:
    return bytes([len(args)]) + b"".join(a.encode("utf-16-le") + b"\0\0" for a in args)


UNINSTALL_ARGS = {
    "windowed": wide_args("unist000.exe"),
    "silent": wide_args("unist000.exe", "-s"),
    "silent_upper_slash": wide_args("unist000.exe", "/S"),
    "unknown": wide_args("unist000.exe", "-silent"),
    "working_copy": wide_args("unist000.exe", "/velora-working-copy", "s", "12", "34", "C:\\v"),
    "working_copy_root": wide_args("unist000.exe", "/velora-working-copy", "w", "4294967295", "1", "C:\\"),
    "working_copy_overflow": wide_args("unist000.exe", "/velora-working-copy", "s", "4294967296", "1", "C:\\v"),
    "working_copy_short": wide_args("unist000.exe", "/velora-working-copy", "s", "12", "34"),
    "paths_quoted": wide_args("x", '"C:\\Program Files (x86)\\velora_ds\\velora.exe"',
                              "C:\\Program Files (x86)\\velora_ds"),
    "paths_unc_root": wide_args("x", "\\\\srv\\share\\velora.exe", "\\\\srv\\share\\"),
}


# ---- install_folder: the longest entry's length (1 byte), the folder (260 raw) ----

def install_folder(folder: bytes, longest: int = 35) -> bytes:
    return bytes([longest]) + field(folder, PATH_BYTES)


INSTALL_FOLDER = {
    "default": install_folder(b"C:\\Program Files (x86)\\velora_ds"),
    "drive_root": install_folder(b"D:\\"),
    "share_root": install_folder(b"\\\\server\\share\\"),
    "device_names": install_folder(b"C:\\x\\con.txt\\COM1\\nul"),
    "trailing_dot_and_blank": install_folder(b"C:\\a.\\b \\c"),
    "dotdot": install_folder(b"C:\\a\\..\\b"),
    "control_character": install_folder(b"C:\\a\x01b"),
    "forbidden_characters": install_folder(b"C:\\a<b>c:d|e?f*g\"h"),
    "dbcs_dao": install_folder(b"C:\\" + DAO + b"\\x"),
    "dbcs_dong": install_folder(b"C:\\" + DONG),
    "lead_before_colon": install_folder(b"C:\\\x81:"),
    "longest_fitting": install_folder(filled(b"C:\\", 223)),
    "one_too_long": install_folder(filled(b"C:\\", 224)),
    "no_terminator": install_folder(filled(b"C:\\", PATH_BYTES)),
    "relative": install_folder(b"Games\\x"),
    "payload_entry": install_folder(b"config/skin/default/notice_pic2.png", 0),
}


# ---- file_list: an installation's uninstall.lst, all of its bytes ----

def file_list(*lines: bytes, header: bytes = b"VeloraFiles 1", end: bytes = b"\r\n") -> bytes:
    return header + end + b"".join(line + end for line in lines)


FILE_LIST = {
    "payload": file_list(b"velora.exe", b"unist000.exe", b"config\\setting.ini", b"data\\geoip.dat",
                         b"gamelogo\\" + DAO + b".png", SHORTCUT_NAME + b".lnk"),
    "empty": file_list(),
    "no_header": b"velora.exe\r\n",
    "header_without_line_end": b"VeloraFiles 1",
    "other_version": file_list(b"velora.exe", header=b"VeloraFiles 2"),
    "lf_only": file_list(b"velora.exe", b"data\\a.dat", end=b"\n"),
    "last_line_cut": file_list(b"velora.exe") + b"data\\geo",
    "escapes": file_list(b"..\\victim.txt", b"config\\..\\..\\x", b"\\velora.exe", b"C:\\Windows\\win.ini",
                         b"config\\\\a", b".", b"a.txt:stream", b"config/a.txt", b"a.", b"a "),
    "forbidden": file_list(b"a*b", b"a?b", b"a\"b", b"a<b", b"a>b", b"a|b", b"a\x00b", b"a\tb", b"a\x7fb", b"a\xffb"),
    "devices": file_list(b"CON", b"data\\nul.txt", b"com1", b"lpt9 .log", b"CONOUT$", b"console.txt"),
    "dbcs": file_list(DAO, DONG, b"a" + DAO + b"\\" + DONG, b"a\xb6", b"a\xb6\x30", b"\x81\\x", b"\x80.txt"),
    "lengths": file_list(filled(b"", 259), filled(b"", 260), filled(b"d\\", 259), filled(b"d\\", 260)),
    "cr_inside": file_list(b"a\rb", b"x\r", b"y"),
    "lead_before_line_end": b"VeloraFiles 1\r\na\xb6\r\nb\r\nc\xb6\nd\r\n",
}


TARGETS = {
    "install_dir": INSTALL_DIR,
    "forms": FORMS,
    "restore_spaces": RESTORE_SPACES,
    "previous_record": PREVIOUS_RECORD,
    "command_lines": COMMAND_LINES,
    "run_mode": RUN_MODE,
    "uninstall_record": UNINSTALL_RECORD,
    "uninstall_args": UNINSTALL_ARGS,
    "install_folder": INSTALL_FOLDER,
    "file_list": FILE_LIST,
}


def main() -> int:
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")
    for target, seeds in TARGETS.items():
        folder = os.path.join(root, target)
        os.makedirs(folder, exist_ok=True)
        for name, data in seeds.items():
            with open(os.path.join(folder, name), "wb") as out:
                out.write(data)
        print(f"{target}: {len(seeds)} seeds")
    return 0


if __name__ == "__main__":
    sys.exit(main())
