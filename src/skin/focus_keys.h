// How the skinned windows answer the keyboard: the focus cycle that Tab walks, and which keys a focused control
// takes and what they do. Plain rules, kept apart from the windows that follow them (skin/keyboard.h).
#pragma once

// The keys these rules know, numbered as the platform's virtual-key codes.
constexpr unsigned kKeyReturn = 0x0D;
constexpr unsigned kKeySpace = 0x20;
constexpr unsigned kKeyLeft = 0x25;
constexpr unsigned kKeyUp = 0x26;
constexpr unsigned kKeyRight = 0x27;
constexpr unsigned kKeyDown = 0x28;

// Where a control lies on its window (client pixels, right and bottom exclusive).
struct FocusPlace {
  int left, top, right, bottom;
};

// The reading order of `count` controls: rows from the top, each row from left to right. A control belongs to the
// row whose band of lines it shares (its top is above the row's bottom), so that a check box beside a taller button
// reads before it. Writes the indices of `places` in that order into `order`.
void ReadingOrder(const FocusPlace* places, int count, int* order);

// The stop that Tab (Shift+Tab: `backwards`) gives the focus to, among `count` stops in reading order, of which
// `usable` says which can take the focus now (shown and enabled). `current` is the stop that has the focus, or -1
// when none has: Tab then starts at the first usable stop, Shift+Tab at the last. The cycle wraps around. -1 when no
// stop is usable.
int NextFocusStop(const bool* usable, int count, int current, bool backwards);

enum class ControlKind { Button, CheckBox, Link };

// Whether a focused control takes `key` from the dialog manager instead of letting the window have it. Buttons and
// links take Enter and Space; a check box takes Space only, as the platform's check boxes do, so that Enter still
// reaches the window's default control. The default control leaves Enter to its window: Enter there is the window's
// own Enter, which is what pressing the default control by Enter means (the custom page keeps its Enter commit).
// The arrow keys are taken, and ignored: the dialog manager would otherwise move the focus to the pictures.
bool ControlTakesKey(ControlKind kind, bool isDefault, unsigned key);

// Whether a key that the control has taken presses it: Enter and Space, once per stroke (auto-repeats do not).
bool KeyPressesControl(ControlKind kind, bool isDefault, unsigned key, bool autoRepeat);
