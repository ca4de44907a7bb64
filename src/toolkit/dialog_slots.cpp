// The dialog's value slots, apart from the dialog itself: the data modules
// pass their texts through them, and the command-line program uses those
// modules without any of the window's code.
#include <algorithm>

#include "platform/unicode_text.h"
#include "toolkit/dialog.h"

namespace qf {

std::string dialog_slot_text(const ByteBuffer& values, int slot) {
    const int64_t at = static_cast<int64_t>(slot) * dialog_slot_size;
    const int32_t length = std::min(values.word_at(at), dialog_slot_size - 2);
    std::string text;
    values.get_bytes(at + 2, length, text);
    text.resize(cut_at_chars(text, dialog_slot_chars));
    return text;
}

void put_dialog_slot_text(ByteBuffer& values, int slot, std::string_view text) {
    const int64_t at = static_cast<int64_t>(slot) * dialog_slot_size;
    const size_t length = cut_at_chars(text, dialog_slot_chars);
    if (!values.holds(at, dialog_slot_size)) return;
    values.put_word(at, static_cast<int32_t>(length));
    values.put_bytes(at + 2, text.data(), static_cast<int64_t>(length));
}

}  // namespace qf
