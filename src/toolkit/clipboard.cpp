/*
 * Keeps a copy of text put on the clipboard, with a deadline in ticks. clear_copied_text empties
 * the clipboard only while it still holds that copy, and the held copies are zeroed.
 */
#include "toolkit/clipboard.h"

#include <string.h>

#include "toolkit/ui.h"

namespace qf {

namespace {

void forget(ClipboardGuard& guard) {
    // clear keeps the buffer's memory, so the bytes are zeroed first.
    explicit_bzero(guard.text.data(), guard.text.size());
    guard.text.clear();
    guard.pending = false;
}

}  // namespace

void copy_text_cleared_later(Ui& ui, const std::string& utf8) {
    ClipboardGuard& guard = ui.clipboard_guard;
    // Any earlier pending clearing is dropped.
    forget(guard);
    ui.platform.set_clipboard_text(utf8);
    if (ui.clipboard_clear_seconds <= 0) return;
    guard.text = utf8;
    guard.pending = true;
    guard.clear_at = ui.platform.ticks() + static_cast<uint32_t>(ui.clipboard_clear_seconds) * 1000u;
}

int ms_until_clipboard_clear(Ui& ui) {
    const ClipboardGuard& guard = ui.clipboard_guard;
    if (!guard.pending) return -1;
    // Reading the unsigned difference as int32 survives tick wraparound. clear_at 5000 with ticks
    // 7000 gives -2000, reported as 0.
    const int32_t left = static_cast<int32_t>(guard.clear_at - ui.platform.ticks());
    return left > 0 ? left : 0;
}

void clear_copied_text(Ui& ui, bool now_anyway) {
    ClipboardGuard& guard = ui.clipboard_guard;
    if (!guard.pending) return;
    if (!now_anyway && ms_until_clipboard_clear(ui) > 0) return;
    std::string held = ui.platform.clipboard_text();
    if (held == guard.text) ui.platform.set_clipboard_text("");
    explicit_bzero(held.data(), held.size());
    forget(guard);
}

}  // namespace qf
