// Arbitrary bytes as a card from a server, read, mapped to the address
// fields and merged with edits made here: nothing may crash or hang; every
// field is well-formed UTF-8 within a field's length; the card sent is a
// whole card that reads and writes back byte for byte, gives back every
// non-empty field as it was written (the changed ones) or as it was (the
// others), and comes back unchanged from a merge without changes. A new
// card made from the fields maps back to them exactly.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/unicode_text.h"
#include "shell/text_coding.h"
#include "sync/vcard_card.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

// Texts the edits are made of: separators and escapes, letters beyond
// ASCII, blanks, and lengths that need folding.
constexpr const char* pieces[] = {
    "Ann", "Ørsted", "a,b", "c;d", "e\\f", "漢字", " ", "555-0100", "x@example.org",
    "Wolfeschlegelsteinhausenbergerdorff", "ééééééééééééééééééééé", "Zoë O'Brien-Smythe",
};
constexpr size_t piece_count = sizeof(pieces) / sizeof(pieces[0]);

// The record's fields now: the stored ones, some changed or emptied as the
// input's last bytes say (one byte a field, most of them keep the field).
qf::AddressFields edited(const qf::AddressFields& stored, const uint8_t* data, size_t size) {
    qf::AddressFields now = stored;
    for (size_t f = 0; f < qf::address_field_count && f < size; ++f) {
        const uint8_t byte = data[size - 1 - f];
        if (byte < 128) continue;
        if (byte < 144) now[f].clear();
        else now[f] = std::string(pieces[byte % piece_count]) + pieces[(byte / piece_count) % piece_count];
    }
    return now;
}

// A whole card: its first line a BEGIN:VCARD and its last the END:VCARD
// that closes it (as the server wrote them: any letter case, parameters).
bool whole_card(const std::string& text) {
    const qf::VcardCard card = qf::parse_vcard(text);
    if (!card.found || card.lines.size() < 2 || !text.ends_with("\r\n")) return false;
    const qf::VcardLine& last = card.lines.back();
    return card.lines.front().name == "BEGIN" && last.name == "END" && !last.nested;
}

void check_fields(const qf::AddressFields& fields) {
    for (const std::string& text : fields) {
        check(qf::valid_utf8_text(text));
        check(qf::char_count(text) <= static_cast<size_t>(qf::address_text_max));
        check(text.find('\0') == std::string::npos);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const qf::AddressFields stored = qf::map_vcard(qf::parse_vcard(text)).fields;
    check_fields(stored);

    const qf::AddressFields now = edited(stored, data, size);
    const std::string merged = qf::merge_vcard(text, stored, now);
    check(whole_card(merged));
    check(qf::write_vcard(qf::parse_vcard(merged)) == merged);

    const qf::AddressFields back = qf::vcard_fields(merged);
    check_fields(back);
    for (size_t f = 0; f < qf::address_field_count; ++f)
        if (!now[f].empty()) check(back[f] == now[f]);
    check(qf::merge_vcard(merged, back, back) == merged);

    const std::string fresh = qf::new_vcard(now, "uid");
    check(qf::vcard_fields(fresh) == now);
    return 0;
}
