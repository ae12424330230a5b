"""Draws bench/results/report.png with ImageMagick's convert (-draw primitives), no plotting library.

Top: each goal's figure as a bar (median, whisker min–max) against its goal line, green when met; below it, ours
against the floors (the trivial programs under the same Wine: 1 = the floor).
Bottom left: where the time of a whole silent installation goes, phase by phase, at 20 and 200 MB.
Bottom right: extraction time against payload size for ours, the two peers and cp -r.
Bottom: the wizard's start against the Modern UI peer's, as segments of the run with the median time.
"""
import subprocess

from settings import FADE_MS, GOAL_WIZARD_RATIO

W, H = 1400, 1080
# The panels above the wizard's strip keep the height they were laid out for.
MAIN_H = 900
FONT = "DejaVu-Sans"
PHASE_COLOURS = ("#e8d8f0", "#8c8c8c", "#e3a33b", "#c9c9c9", "#2f7ed8", "#8e44ad", "#16a085", "#f1c40f", "#e67e22",
                 "#27ae60", "#c0392b")
SERIES = (("ours", "#2f7ed8"), ("nsis-off", "#e67e22"), ("nsis-lzma", "#8e44ad"), ("cp", "#27ae60"),
          ("floorN", "#7f8c8d"))


class Canvas:
    def __init__(self, width=W, height=H):
        self.args = ["convert", "-size", "%dx%d" % (width, height), "xc:white", "-font", FONT]

    def rect(self, x0, y0, x1, y1, fill, stroke="none"):
        self.args += ["-fill", fill, "-stroke", stroke, "-strokewidth", "1",
                      "-draw", "rectangle %d,%d %d,%d" % (x0, y0, x1, y1)]

    def line(self, x0, y0, x1, y1, colour="black", width=1, dash=None):
        self.args += ["-stroke", colour, "-strokewidth", str(width), "-fill", "none"]
        if dash:
            self.args += ["-draw", "stroke-dasharray %d %d line %d,%d %d,%d" % (dash, dash, x0, y0, x1, y1)]
        else:
            self.args += ["-draw", "line %d,%d %d,%d" % (x0, y0, x1, y1)]

    def circle(self, x, y, r, fill):
        self.args += ["-stroke", "none", "-fill", fill, "-draw", "circle %d,%d %d,%d" % (x, y, x + r, y)]

    def text(self, x, y, s, size=13, colour="black", gravity="NorthWest"):
        self.args += ["-stroke", "none", "-fill", colour, "-pointsize", str(size), "-gravity", gravity,
                      "-annotate", "+%d+%d" % (x, y), s, "-gravity", "NorthWest"]

    def save(self, path):
        subprocess.run(self.args + [path], check=True)


def _nice_max(v):
    for step in (1, 1.5, 2, 2.5, 3, 4, 5, 6, 8):
        for exp in range(-2, 7):
            m = step * 10 ** exp
            if m >= v:
                yield m


def nice(v):
    return min(_nice_max(max(v, 1e-9)))


def draw_goals(c, goals, x0, y0, w):
    c.text(x0, y0, "Figures against goals (bar = median, whisker = min–max, dashed = goal)", 16)
    label_w = 330
    bx0, bx1 = x0 + label_w, x0 + w - 175
    # Ratios beyond 3 (outliers of a noisy machine) are cut at the edge; the figures are written beside the bars.
    vmax = min(nice(max([g[1]["max"] for g in goals if g[1]] + [g[2] for g in goals]) * 1.1), 3)
    row_h = 34
    top = y0 + 34
    for i, (label, st, goal, smaller) in enumerate(goals):
        y = top + i * row_h
        c.text(x0, y + 8, label, 13)
        c.rect(bx0, y + 4, bx1, y + row_h - 6, "#f4f4f4")
        if st:
            met = st["median"] <= goal if smaller else st["median"] >= goal
            xm = bx0 + (bx1 - bx0) * min(st["median"], vmax) / vmax
            c.rect(bx0, y + 8, xm, y + row_h - 10, "#3cae5a" if met else "#d9534f")
            xa = bx0 + (bx1 - bx0) * min(st["min"], vmax) / vmax
            xb = bx0 + (bx1 - bx0) * min(st["max"], vmax) / vmax
            c.line(xa, y + row_h // 2 - 1, xb, y + row_h // 2 - 1, "black", 2)
            c.line(xa, y + 10, xa, y + row_h - 12, "black", 2)
            c.line(xb, y + 10, xb, y + row_h - 12, "black", 2)
            c.text(bx1 + 10, y + 8, "%.2f %s %.2f %s" % (st["median"], "≤" if smaller else "≥", goal,
                                                       "met" if met else "missed"), 13,
                   "#1d7a36" if met else "#b52b27")
        else:
            c.text(bx0 + 8, y + 8, "not measured", 13, "#777777")
        xg = bx0 + (bx1 - bx0) * goal / vmax
        c.line(xg, y + 2, xg, y + row_h - 4, "#000000", 2, dash=4)
    yb = top + len(goals) * row_h + 4
    for k in range(0, 5):
        v = vmax * k / 4
        x = bx0 + (bx1 - bx0) * k / 4
        c.line(x, yb, x, yb + 5)
        c.text(x - 12, yb + 7, "%g" % round(v, 2), 11)
    return yb + 26


def draw_floors(c, floors, x0, y0, w):
    """Ours / the floor per round (bar = median, whisker = min–max); the solid line is the floor itself (1), the
    dashed one a goal where there is one."""
    c.text(x0, y0, "Ours against the floors: ours / the trivial program under the same Wine (1 = the floor; dashed = "
                   "goal)", 16)
    label_w = 330
    bx0, bx1 = x0 + label_w, x0 + w - 175
    vmax = min(nice(max([f[1]["max"] for f in floors if f[1]] + [1.2]) * 1.1), 4)
    row_h = 30
    top = y0 + 32
    for i, (label, st, goal) in enumerate(floors):
        y = top + i * row_h
        c.text(x0, y + 6, label, 13)
        c.rect(bx0, y + 3, bx1, y + row_h - 5, "#f4f4f4")
        if st:
            ok = goal is None or st["median"] <= goal
            xm = bx0 + (bx1 - bx0) * min(st["median"], vmax) / vmax
            c.rect(bx0, y + 7, xm, y + row_h - 9, ("#3cae5a" if ok else "#d9534f") if goal else "#7fa7d9")
            xa = bx0 + (bx1 - bx0) * min(st["min"], vmax) / vmax
            xb = bx0 + (bx1 - bx0) * min(st["max"], vmax) / vmax
            c.line(xa, y + row_h // 2 - 1, xb, y + row_h // 2 - 1, "black", 2)
            c.text(bx1 + 10, y + 6, "%.2f%s" % (st["median"], "" if goal is None else " (goal ≤ %.2f)" % goal), 13)
        else:
            c.text(bx0 + 8, y + 6, "not measured", 13, "#777777")
        x1 = bx0 + (bx1 - bx0) * 1.0 / vmax
        c.line(x1, y + 1, x1, y + row_h - 3, "#333333", 2)
        if goal:
            xg = bx0 + (bx1 - bx0) * goal / vmax
            c.line(xg, y + 1, xg, y + row_h - 3, "#000000", 2, dash=4)
    yb = top + len(floors) * row_h + 4
    for k in range(0, 5):
        v = vmax * k / 4
        x = bx0 + (bx1 - bx0) * k / 4
        c.line(x, yb, x, yb + 5)
        c.text(x - 12, yb + 7, "%g" % round(v, 2), 11)
    return yb + 26


def draw_phases(c, summary, x0, y0, w, h):
    c.text(x0, y0, "Whole silent installation: time per phase (the run with the median wall time)", 16)
    names = summary["phase_names"]
    labels = {"ours": "ours", "nsis-off": "NSIS off", "nsis-lzma": "NSIS LZMA"}
    label_w = 130
    bx0, bx1 = x0 + label_w, x0 + w - 20
    row_h = 30
    y = y0 + 30
    for size in (20, 200):
        rows = [(k, size) for k in ("ours", "nsis-off", "nsis-lzma")]
        totals = [sum(summary["phases"].get("%s-%d" % r, {}).values()) for r in rows]
        walls = [summary["wall"].get("%s-%d" % r) or 0 for r in rows]
        # Each size gets its own scale; a bar more than twice as long as the others (NSIS LZMA at 200 MB) is cut
        # at the edge and labelled.
        others = max(totals[:2] + walls[:2] + [1])
        longest = max(totals[2], walls[2])
        vmax = nice(max(others, longest if longest <= 2 * others else 0) * 1.08)
        for i, (key, _) in enumerate(rows):
            yy = y + i * row_h
            c.text(x0, yy + 7, "%s %d MB" % (labels[key], size), 13)
            x = bx0
            ph = summary["phases"].get("%s-%d" % (key, size), {})
            for j, name in enumerate(names):
                v = max(ph.get(name) or 0, 0)
                x1 = min(x + (bx1 - bx0) * v / vmax, bx1)
                if x1 - x >= 1:
                    c.rect(x, yy + 4, x1, yy + row_h - 6, PHASE_COLOURS[j % len(PHASE_COLOURS)])
                x = x1
            wall = summary["wall"].get("%s-%d" % (key, size))
            if wall and wall <= vmax:
                xw = bx0 + (bx1 - bx0) * wall / vmax
                c.line(xw, yy + 1, xw, yy + row_h - 3, "black", 2)
            elif wall:
                c.text(bx1 - 190, yy + 6, "off scale: %.1f s →" % (wall / 1000), 12, "white")
        yb = y + len(rows) * row_h + 2
        for k in range(0, 5):
            v = vmax * k / 4
            x = bx0 + (bx1 - bx0) * k / 4
            c.line(x, yb, x, yb + 5)
            c.text(x - 14, yb + 7, "%d" % v, 11)
        y = yb + 30
    c.text(bx0, y - 8, "ms from the wine64 command; black tick = exit", 11,
           "#444444")
    ly = y + 14
    for j, name in enumerate(names):
        col, row = j % 2, j // 2
        lx = x0 + col * (w // 2)
        yy = ly + row * 20
        c.rect(lx, yy + 2, lx + 14, yy + 14, PHASE_COLOURS[j % len(PHASE_COLOURS)])
        c.text(lx + 20, yy, name, 12)


def draw_scaling(c, summary, x0, y0, w, h):
    c.text(x0, y0, "Scaling: extraction time vs payload size", 16)
    sc = summary["scaling"]
    pts = {}
    for key, _ in SERIES:
        if key == "cp":
            pts[key] = [(s, sc["cp"].get(s)) for s in (20, 200)]
        elif key in sc:
            pts[key] = [(s, sc[key][s]["extraction"]) for s in (20, 200)]
        else:
            pts[key] = [(s, summary["phases"].get("%s-%d" % (key, s), {}).get("extraction")) for s in (20, 200)]
    # The scale follows ours, NSIS off and cp; LZMA decompression is far slower and is drawn cut at the top.
    vmax = nice(max([v for k, p in pts.items() if k != "nsis-lzma" for _, v in p if v] + [1]) * 1.15)
    px0, px1 = x0 + 60, x0 + w - 20
    py0, py1 = y0 + 40, y0 + h - 70
    c.rect(px0, py0, px1, py1, "#fafafa", "#cccccc")
    for k in range(0, 5):
        v = vmax * k / 4
        y = py1 - (py1 - py0) * k / 4
        c.line(px0 - 5, y, px0, y)
        c.text(x0, y - 7, "%d" % v, 11)
    for s in (0, 50, 100, 150, 200):
        x = px0 + (px1 - px0) * s / 210
        c.line(x, py1, x, py1 + 5)
        c.text(x - 8, py1 + 8, str(s), 11)
    c.text(px0 + (px1 - px0) // 2 - 40, py1 + 24, "payload MB", 12)
    c.text(x0, py0 - 22, "ms", 12)
    lx, ly = px1 - 150, py1 - 112
    c.rect(lx - 6, ly - 4, px1 - 6, py1 - 6, "white", "#cccccc")
    for key, colour in SERIES:
        p = [(s, v) for s, v in pts[key] if v]
        xy = [(px0 + (px1 - px0) * s / 210, py1 - (py1 - py0) * min(v, vmax) / vmax) for s, v in p]
        for (xa, ya), (xb, yb) in zip(xy, xy[1:]):
            c.line(xa, ya, xb, yb, colour, 3)
        for (x, y), (_, v) in zip(xy, p):
            c.circle(x, y, 5, colour)
            if v > vmax:
                tx = x + 10 if x < (px0 + px1) / 2 else x - 190
                c.text(tx, y + 8, "NSIS LZMA: %.1f s (off scale)" % (v / 1000), 11, colour)
        name = {"ours": "ours", "nsis-off": "NSIS off", "nsis-lzma": "NSIS LZMA", "cp": "cp -r",
                "floorN": "trivial, N threads"}[key]
        c.rect(lx, ly + 3, lx + 14, ly + 15, colour)
        c.text(lx + 20, ly, name, 12)
        ly += 20
    mem = sc.get("mem", {})
    if mem.get(20) and mem.get(200) and mem[20]["outside"] and mem[200]["outside"]:
        c.text(x0, py1 + 44, "ours, private memory outside the image: %.1f → %.1f MiB" % (
            mem[20]["outside"] / 2 ** 20, mem[200]["outside"] / 2 ** 20), 11, "#444444")
        c.text(x0, py1 + 58, "(RssAnon incl. Wine's copy of the image: %.0f → %.0f MiB)" % (
            mem[20]["anon"] / 2 ** 20, mem[200]["anon"] / 2 ** 20), 11, "#444444")


# No '%' in texts: convert's -annotate reads it as an escape.
WIZARD_SEGMENTS = (("start → first entry in the temp folder", "temp_first", "#c9c9c9"),
                   ("→ window created", "created", "#8c8c8c"),
                   ("created → mapped", "mapped", "#e3a33b"),
                   ("fade-in to alpha 255", "shown", "#2f7ed8"))


def draw_wizard(c, wizard, x0, y0, w):
    c.text(x0, y0, "Wizard start: process start until the first page is fully shown (segments: the run with the "
                   "median time; whisker: min–max over rounds)", 16)
    if not wizard:
        c.text(x0 + 8, y0 + 34, "not measured", 13, "#777777")
        return y0 + 60
    rows = tuple((k, label) for k, label in (("wizard-ours", "ours, welcome page"), ("wizard-nsis-mui", "NSIS Modern UI 2"),
                                            ("wizard-floor", "trivial window"), ("wizard-base", "ours, earlier build"))
                 if (wizard.get(k) or {}).get("shown"))
    label_w = 160
    bx0, bx1 = x0 + label_w, x0 + w - 250
    longest = max((wizard[k]["shown"]["max"] for k, _ in rows if wizard[k]["shown"]), default=1)
    vmax = nice(longest * 1.05)
    row_h = 30
    y = y0 + 30
    for i, (key, label) in enumerate(rows):
        yy = y + i * row_h
        c.text(x0, yy + 7, label, 13)
        ev = wizard[key]["median_run"]
        if not ev:
            continue
        start = 0
        for _, name, colour in WIZARD_SEGMENTS:
            end = ev.get(name)
            if end is None or end <= start:
                continue
            c.rect(bx0 + (bx1 - bx0) * start / vmax, yy + 4, bx0 + (bx1 - bx0) * end / vmax, yy + row_h - 6, colour)
            start = end
        if ev.get("report_line") is not None:
            xr = bx0 + (bx1 - bx0) * ev["report_line"] / vmax
            c.line(xr, yy + 1, xr, yy + row_h - 3, "#c0392b", 2)
        st = wizard[key]["shown"]
        xa, xb = bx0 + (bx1 - bx0) * st["min"] / vmax, bx0 + (bx1 - bx0) * st["max"] / vmax
        c.line(xa, yy + row_h // 2 - 1, xb, yy + row_h // 2 - 1, "black", 1)
        c.line(xa, yy + 9, xa, yy + row_h - 11, "black", 1)
        c.line(xb, yy + 9, xb, yy + row_h - 11, "black", 1)
        c.text(bx1 + 10, yy + 7, "%.0f ms (%.0f–%.0f)" % (st["median"], st["min"], st["max"]), 13)
    yb = y + len(rows) * row_h + 2
    for k in range(0, 5):
        v = vmax * k / 4
        x = bx0 + (bx1 - bx0) * k / 4
        c.line(x, yb, x, yb + 5)
        c.text(x - 14, yb + 7, "%d" % v, 11)
    ly = yb + 26
    lx = x0
    for name, _, colour in WIZARD_SEGMENTS:
        c.rect(lx, ly + 2, lx + 14, ly + 14, colour)
        c.text(lx + 20, ly, name, 12)
        lx += 265
    c.line(lx, ly + 1, lx, ly + 15, "#c0392b", 2)
    c.text(lx + 8, ly, "ours: the start report's line (stand-in log)", 12)
    r = wizard.get("ratio")
    if r:
        c.text(x0, ly + 22, "ms from the start of the process; ours is fully shown at alpha 255, the NSIS page when "
                            "mapped (not layered). Ratio (ours − %d ms fade) / NSIS per round: %.2f (%.2f–%.2f), "
                            "goal ≤ %.1f" % (FADE_MS, r["median"], r["min"], r["max"], GOAL_WIZARD_RATIO), 12,
               "#444444")
    return ly + 42


def draw(summary, path):
    floors = summary.get("floors") or []
    # Heights as draw_goals and draw_floors lay their rows out; the panels below keep the height they were laid out
    # for.
    goals_h = 34 + 34 * len(summary["goals"]) + 30
    floors_h = (32 + 30 * len(floors) + 30 + 12) if floors else 0
    main_h = 44 + goals_h + floors_h + 470
    c = Canvas(W, main_h + H - MAIN_H)
    m = summary.get("machine", {})
    c.text(20, 12, "velora_setup (32-bit) silent installation vs NSIS 3 peer — %s, %s, %s" % (
        m.get("date", ""), m.get("cpu", ""), m.get("wine", "")), 15)
    y = draw_goals(c, summary["goals"], 20, 44, W - 40)
    if floors:
        c.line(20, y + 4, W - 20, y + 4, "#bbbbbb")
        y = draw_floors(c, floors, 20, y + 16, W - 40)
    c.line(20, y + 4, W - 20, y + 4, "#bbbbbb")
    draw_phases(c, summary, 20, y + 16, 780, main_h - y - 30)
    draw_scaling(c, summary, 830, y + 16, W - 850, main_h - y - 40)
    c.line(20, main_h - 8, W - 20, main_h - 8, "#bbbbbb")
    draw_wizard(c, summary.get("wizard"), 20, main_h + 4, W - 40)
    c.save(path)


def draw_wizard_only(summary, path):
    """The picture of bench.py --only wizard without a full run: its goal and the wizard's strip."""
    height = 320
    c = Canvas(W, height)
    m = summary.get("machine", {})
    c.text(20, 12, "velora_setup (32-bit) wizard start vs NSIS 3 Modern UI peer — %s, %s, %s" % (
        m.get("date", ""), m.get("cpu", ""), m.get("wine", "")), 15)
    y = draw_goals(c, summary["goals"], 20, 44, W - 40)
    c.line(20, y + 4, W - 20, y + 4, "#bbbbbb")
    draw_wizard(c, summary.get("wizard"), 20, y + 16, W - 40)
    c.save(path)
