#include "skin/focus_keys.h"

#include <algorithm>
#include <numeric>

namespace {

// Sorts the indices in [first, last) by less, keeping the order of equals: a stable insertion sort. A window has a
// handful of controls, and std::stable_sort's merging machinery with its temporary buffer is some 4 KiB of code.
template <class Less>
void SortKeepingEquals(int* order, int first, int last, Less less) {
  for (int next = first + 1; next < last; ++next) {
    const int index = order[next];
    int at = next;
    for (; at > first && less(index, order[at - 1]); --at) order[at] = order[at - 1];
    order[at] = index;
  }
}

}  // namespace

void ReadingOrder(const FocusPlace* places, int count, int* order) {
  if (count <= 0) return;
  std::iota(order, order + count, 0);
  // Top to bottom first; then each run of controls that share lines with the first of the run is one row.
  SortKeepingEquals(order, 0, count, [&](int a, int b) { return places[a].top < places[b].top; });
  int rowStart = 0;
  while (rowStart < count) {
    int rowBottom = places[order[rowStart]].bottom;
    int rowEnd = rowStart + 1;
    while (rowEnd < count && places[order[rowEnd]].top < rowBottom) {
      rowBottom = std::max(rowBottom, places[order[rowEnd]].bottom);
      ++rowEnd;
    }
    SortKeepingEquals(order, rowStart, rowEnd, [&](int a, int b) { return places[a].left < places[b].left; });
    rowStart = rowEnd;
  }
}

int NextFocusStop(const bool* usable, int count, int current, bool backwards) {
  if (count <= 0) return -1;
  // From nothing, Tab starts just before the first stop and Shift+Tab just after the last.
  int at = current;
  if (at < 0 || at >= count) at = backwards ? count : -1;
  for (int step = 0; step < count; ++step) {
    at = backwards ? (at - 1 + count) % count : (at + 1) % count;
    if (usable[at]) return at;
  }
  return -1;
}

bool ControlTakesKey(ControlKind kind, bool isDefault, unsigned key) {
  switch (key) {
    case kKeySpace:
      return true;
    case kKeyReturn:
      return kind != ControlKind::CheckBox && !isDefault;
    case kKeyLeft:
    case kKeyUp:
    case kKeyRight:
    case kKeyDown:
      return true;
    default:
      return false;
  }
}

bool KeyPressesControl(ControlKind kind, bool isDefault, unsigned key, bool autoRepeat) {
  if (autoRepeat) return false;
  if (key != kKeySpace && key != kKeyReturn) return false;
  return ControlTakesKey(kind, isDefault, key);
}
