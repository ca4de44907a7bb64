// Text the program puts on the clipboard for the user, with an optional
// clearing: a copied secret (a vault password) is taken off the clipboard
// after a while and at exit, but only while the clipboard still holds it,
// so whatever the user copied since is never touched.
#pragma once

#include <string>

namespace qf {

struct Ui;

// Puts UTF-8 text on the clipboard. With ui.clipboard_clear_seconds above 0
// the text is cleared that many seconds later (the waiting pumps wake up for
// it) unless the clipboard holds something else by then.
void copy_text_cleared_later(Ui& ui, const std::string& utf8);

// Clears the clipboard when a clearing is due (or `now_anyway`, at exit) and
// the clipboard still holds the copied text; then forgets the text.
void clear_copied_text(Ui& ui, bool now_anyway);

// Milliseconds until the pending clearing is due (0 when overdue), or -1
// when none is pending.
int ms_until_clipboard_clear(Ui& ui);

}  // namespace qf
