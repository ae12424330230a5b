"""Helpers of the wizard's keyboard and accessibility tests (test_wizard_keyboard, test_wizard_access).

  focus(box)                          the window that has the keyboard focus (the inspector's brief), or None
  wait_focus(box, window, cid)        wait until the child `cid` of `window` has the focus; that child
  focus_stops(window)                 the ids of the controls Tab visits, in reading order, worked out from
                                      where the inspector sees them (rows from the top, left to right)
  mark_pixels(box, shot, child)       how many pixels of the child's top edge show the focus mark's green
  accessible(box, window)             what an assistive program reads about a window and its children
                                      (the inspector's "acc": name, role, state names, value, default action)
  table(tree)                         those answers as rows (window name, id, name, role, states, value)
  markdown(title, rows)               a table of rows for the artifacts

Waits poll states, never fixed times.
"""

from velora_gui import find_child, rect_tuple
from wizard_ui import STEP_TIMEOUT

SS_NOTIFY = 0x100
# The focus mark's two colours (skin/keyboard.cpp): the skin's deep green and white.
MARK_GREEN = (22, 130, 70)

# Roles (oleacc.h) by the names the tables use.
ROLE = {"dialog": 0x12, "push button": 0x2B, "check box": 0x2C, "link": 0x1E, "text": 0x29, "graphic": 0x28,
        "progress bar": 0x30, "editable text": 0x2A}
ROLE_NAME = {number: name for name, number in ROLE.items()}


def focus(box):
    return box.foreground()["focus"]


def wait_focus(box, window, cid, timeout=STEP_TIMEOUT):
    """Wait until the child with id `cid` of `window` holds the keyboard focus; that child."""
    child = find_child(window, id=cid)

    def probe():
        now = focus(box)
        return child if now is not None and now["hwnd"] == child["hwnd"] else None

    return box.wait_for(probe, timeout=timeout, what="the focus on %r (%d)" % (child["text"], cid),
                        state=lambda: focus(box))


def is_stop(child):
    """A control Tab visits: a shown skinned control that takes clicks (SS_NOTIFY), or a text field."""
    if not child["visible"]:
        return False
    return child["class"].lower() == "edit" or (child["class"].startswith("VeloraSkin:")
                                                and child["style"] & SS_NOTIFY != 0)


def focus_stops(window):
    """The stops' ids in reading order: rows from the top, a control joining the row whose lines it shares
    (its top above the row's bottom), each row from left to right."""
    places = sorted(((rect_tuple(c["rect_in_parent"]), c["id"]) for c in window["children"] if is_stop(c)),
                    key=lambda p: p[0][1])
    order, row, bottom = [], [], None
    for rect, cid in places:
        if row and rect[1] >= bottom:
            order += [i for _, i in sorted(row)]
            row = []
        bottom = rect[3] if not row else max(bottom, rect[3])
        row.append((rect[0], cid))
    return order + [i for _, i in sorted(row)]


def mark_pixels(box, shot, child):
    """Pixels of the child's top edge in the focus mark's green (a marked control has every other one)."""
    width, _, data = box.pixels(shot)
    left, top, right, _ = rect_tuple(child)
    row = data[(top * width + left) * 3:(top * width + right) * 3]
    return sum(1 for i in range(0, len(row), 3) if tuple(row[i:i + 3]) == MARK_GREEN)


def accessible(box, window):
    """The inspector's "acc" of a window: its accessible object and its children's, as a tree of dicts."""
    reply = box.inspect("acc", window["hwnd"] if isinstance(window, dict) else window)
    return reply["window"]


def find_node(tree, cid):
    """The node of the child with this id (the window itself for 0)."""
    if tree["id"] == cid:
        return tree
    for child in tree["children"]:
        found = find_node(child, cid)
        if found is not None:
            return found
    return None


def row(node):
    """(window name, id, accessible name, role, states without "focusable", value) of one node."""
    states = tuple(s for s in node.get("states") or () if s != "focusable")
    focusable = "focusable" in (node.get("states") or ())
    return (node["text"], node["id"], node.get("name"), ROLE_NAME.get(node.get("role"), node.get("role")),
            ("focusable",) + states if focusable else states, node.get("value"))


def table(tree):
    """The rows of a window and its children, the window first."""
    return [row(tree)] + [row(child) for child in tree["children"]]


def markdown(title, rows):
    lines = ["### " + title, "", "| window name | id | accessible name | role | state | value |",
             "|---|---|---|---|---|---|"]
    for name, cid, acc_name, role, states, value in rows:
        lines.append("| %s | %s | %s | %s | %s | %s |" % (
            name.replace("\n", "\\n") if name else "", cid,
            (acc_name or "").replace("\n", "\\n"), role, ", ".join(states), value or ""))
    return "\n".join(lines) + "\n"
