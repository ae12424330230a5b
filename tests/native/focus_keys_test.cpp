#include "skin/focus_keys.h"
#include "tests/native/kit_compare.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <vector>

namespace {

// The windows' clickable controls as they lie on them (left, top, right, bottom), in the order the windows make them,
// with their ids, and the order Tab must visit them in.
struct Layout {
  const char* window;
  std::vector<std::pair<int, FocusPlace>> controls;
  std::vector<int> reading;
};

const Layout kLayouts[] = {
    {"welcome page",
     {{2000, {300, 170, 504, 236}},
      {2001, {480, 13, 510, 33}},
      {2002, {510, 13, 540, 33}},
      {2004, {300, 250, 390, 265}},
      {2005, {395, 249, 450, 265}},
      {2003, {450, 360, 530, 384}}},
     {2001, 2002, 2000, 2004, 2005, 2003}},
    // The path field, the browse button beside it; the start-with-Windows box beside the taller install button.
    {"custom page",
     {{2001, {480, 13, 510, 33}},
      {2002, {510, 13, 540, 33}},
      {2008, {350, 230, 494, 278}},
      {2007, {421, 145, 497, 177}},
      {2010, {105, 215, 240, 230}},
      {2009, {105, 240, 240, 255}},
      {2006, {118, 152, 412, 175}},
      {2011, {20, 360, 70, 384}}},
     {2001, 2002, 2006, 2007, 2010, 2009, 2008, 2011}},
    {"cancel question", {{1, {70, 80, 142, 106}}, {2, {160, 80, 232, 106}}}, {1, 2}},
    {"yes/no message", {{2, {160, 100, 232, 126}}, {1, {70, 100, 142, 126}}}, {1, 2}},
    {"message", {{1, {114, 100, 186, 126}}}, {1}},
    {"nothing to focus", {}, {}},
};

TEST(ReadingOrder, RowsFromTheTopThenLeftToRight) {
  for (const Layout& layout : kLayouts) {
    std::vector<FocusPlace> places;
    for (const auto& control : layout.controls) places.push_back(control.second);
    std::vector<int> order(places.size(), -1);
    ReadingOrder(places.data(), static_cast<int>(places.size()), order.data());
    std::vector<int> ids;
    for (int index : order) ids.push_back(layout.controls[index].first);
    EXPECT_EQ(ids, layout.reading) << layout.window;
  }
}

// The order that the rule above defines, put with the standard library's stable sort: ties (controls on the same
// top, or at the same left in a row) keep the order the window lists them in.
std::vector<int> ReferenceOrder(const std::vector<FocusPlace>& places) {
  std::vector<int> order(places.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return places[a].top < places[b].top; });
  for (std::size_t rowStart = 0; rowStart < order.size();) {
    int rowBottom = places[order[rowStart]].bottom;
    std::size_t rowEnd = rowStart + 1;
    for (; rowEnd < order.size() && places[order[rowEnd]].top < rowBottom; ++rowEnd) {
      rowBottom = std::max(rowBottom, places[order[rowEnd]].bottom);
    }
    std::stable_sort(order.begin() + rowStart, order.begin() + rowEnd,
                     [&](int a, int b) { return places[a].left < places[b].left; });
    rowStart = rowEnd;
  }
  return order;
}

TEST(ReadingOrder, TiesKeepTheWindowsOrderOnCrowdedLayouts) {
  // Layouts of up to 24 controls on a coarse grid, so that many share a top or a left; a fixed pseudo-random walk
  // (the same layouts on every run).
  unsigned state = 12345;
  const auto next = [&state](unsigned range) {
    state = state * 1103515245u + 12345u;
    return static_cast<int>((state >> 16) % range);
  };
  for (int round = 0; round < 400; ++round) {
    std::vector<FocusPlace> places(static_cast<std::size_t>(next(25)));
    for (FocusPlace& place : places) {
      place.left = 10 * next(4);
      place.top = 10 * next(5);
      place.right = place.left + 5 + next(30);
      place.bottom = place.top + 1 + next(25);
    }
    std::vector<int> order(places.size(), -1);
    ReadingOrder(places.data(), static_cast<int>(places.size()), order.data());
    EXPECT_EQ(order, ReferenceOrder(places)) << "round " << round;
  }
}

TEST(FocusCycle, TabAndShiftTabWrapAroundAndPassOverWhatCannotTakeTheFocus) {
  // Five stops; the third (a hidden check box, say) cannot take the focus.
  const bool usable[5] = {true, true, false, true, true};
  const struct {
    int current;
    bool backwards;
    int next;
  } cases[] = {
      {-1, false, 0},                                               // nothing focused yet: Tab starts at the first stop
      {-1, true, 4},                                                // and Shift+Tab at the last
      {0, false, 1},  {1, false, 3}, {3, false, 4}, {4, false, 0},  // forwards, over the hidden one, round
      {0, true, 4},   {4, true, 3},  {3, true, 1},  {1, true, 0},   // backwards the same way
      {7, false, 0},                                                // a focus outside the cycle counts as none
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NextFocusStop(usable, 5, c.current, c.backwards), c.next)
        << "from " << c.current << (c.backwards ? " backwards" : " forwards");
  }
}

TEST(FocusCycle, AloneOrEmpty) {
  const bool one[1] = {true};
  EXPECT_EQ(NextFocusStop(one, 1, 0, false), 0);  // the only stop keeps the focus
  EXPECT_EQ(NextFocusStop(one, 1, -1, true), 0);
  const bool none[2] = {false, false};
  EXPECT_EQ(NextFocusStop(none, 2, -1, false), -1);
  EXPECT_EQ(NextFocusStop(nullptr, 0, -1, false), -1);
}

TEST(ControlKeys, WhichKeysAControlTakesAndWhichPressIt) {
  const unsigned kKeyTab = 0x09, kKeyEscape = 0x1B, kKeyA = 0x41;
  const struct {
    ControlKind kind;
    bool isDefault;
    unsigned key;
    bool takes;
    bool presses;
  } cases[] = {
      {ControlKind::Button, false, kKeyReturn, true, true},
      {ControlKind::Button, false, kKeySpace, true, true},
      // Enter on the default control is the window's Enter (the custom page's Enter commit); Space clicks it.
      {ControlKind::Button, true, kKeyReturn, false, false},
      {ControlKind::Button, true, kKeySpace, true, true},
      {ControlKind::Link, false, kKeyReturn, true, true},
      {ControlKind::Link, false, kKeySpace, true, true},
      // A check box toggles with Space; Enter goes on to the window's default control.
      {ControlKind::CheckBox, false, kKeySpace, true, true},
      {ControlKind::CheckBox, false, kKeyReturn, false, false},
      // Arrows stay with the control and do nothing; Tab, Escape and other keys are the window's.
      {ControlKind::Button, false, kKeyLeft, true, false},
      {ControlKind::CheckBox, false, kKeyDown, true, false},
      {ControlKind::Link, false, kKeyUp, true, false},
      {ControlKind::Button, false, kKeyRight, true, false},
      {ControlKind::Button, false, kKeyTab, false, false},
      {ControlKind::Button, false, kKeyEscape, false, false},
      {ControlKind::Link, false, kKeyA, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ControlTakesKey(c.kind, c.isDefault, c.key), c.takes) << static_cast<int>(c.kind) << " key " << c.key;
    EXPECT_EQ(KeyPressesControl(c.kind, c.isDefault, c.key, false), c.presses)
        << static_cast<int>(c.kind) << " key " << c.key;
    // A key held down presses once: its auto-repeats never do.
    EXPECT_FALSE(KeyPressesControl(c.kind, c.isDefault, c.key, true));
  }
}

}  // namespace
