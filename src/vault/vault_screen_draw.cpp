// Layout and drawing of the vault screen: the list of titles, its scroll
// bar, the detail panel with the value column and the hints, the footer.
#include <algorithm>
#include <cmath>

#include "cipher/wipe.h"
#include "platform/unicode_text.h"
#include "shell/texts.h"
#include "toolkit/buttons.h"
#include "toolkit/main_frame.h"
#include "toolkit/scroll_bar.h"
#include "toolkit/text.h"
#include "toolkit/ui.h"
#include "vault/vault_screen.h"
#include "vault/vault_screen_parts.h"
#include "vault/vault_secrets.h"

namespace qf {

namespace {

// Lays out and draws the vault screen from the window size and the line height. vault_layout turns
// those into row counts and edges, and each drawing function either computes that layout or is
// handed it. draw_vault_screen paints the background, frame, buttons, list, scroll bar, detail
// panel and footer onto the back buffer and presents it all once. The other drawing functions only
// paint, except draw_copied_value, which presents its own box. draw_vault_detail rebuilds
// session.value_boxes and session.secret_toggle on every drawing, so hit tests use the boxes of
// the pairs drawn last, and record text is held in WipedText while it is drawn.
constexpr uint32_t colour_value = rgb(255, 255, 0);
constexpr uint32_t colour_value_hovered = rgb(255, 100, 0);
constexpr int footer_area_top = 5, footer_area_height = 25;
constexpr int name_gap = 10;  // between the widest name and the value column

// Halves to even, as every rounded layout figure of the program.
int round_even(double value) { return static_cast<int>(std::nearbyint(value)); }

// Keeps the font's height, weight and face and sets the underline flag; used for the hovered value
// and for a value just copied.
FontSpec underlined(const FontSpec& font) {
    return make_font_spec(font.dword_at(font_spec_height), font.dword_at(font_spec_weight),
                          font.zstring_at(font_spec_face), true);
}

// Gets the width by a draw_text call with align_measure at the origin and reads it back from
// ui.text_width; draw_vault_row also reads ui.text_height right after calling it.
int measure(Ui& ui, const FontSpec& font, const std::string& text) {
    draw_text(ui, ui.back, 0, 0, align_measure, colour_white, font, text);
    return ui.text_width;
}

// Pieces of one hint line drawn one after the other, cut at the panel's edge.
struct HintLine {
    Ui& ui;
    int x, y;
    // Draws one piece at x with its shadow, then moves x on by the width left in ui.text_width, so
    // the next piece follows on the same line.
    void add(const std::string& text, const FontSpec& font, uint32_t colour) {
        draw_text_shadow(ui, ui.back, x, y, align_left, colour, font, text, colour_shadow);
        x += ui.text_width;
    }
};

// A secret value is never shown in a hint, whether the panel shows it or not.
void draw_hints(Ui& ui, const VaultLayout& layout, const std::string& value, bool secret) {
    // The clip keeps every hint piece inside the panel's columns, so a long value is cut at
    // panel_right rather than running off.
    set_clip(ui.back, VaultLayout::panel_left, 0, layout.panel_right() + 1, layout.screen_height);
    HintLine copy{ui, VaultLayout::panel_left, layout.footer_y()};
    // The clearing note appears only when the clipboard clears itself; for example, 30 seconds
    // gives " (cleared after 30 s)".
    const std::string clearing = ui.clipboard_clear_seconds > 0
                                     ? " (cleared after " + std::to_string(ui.clipboard_clear_seconds) + " s)"
                                     : std::string();
    // For a secret pair the value never appears and no right-click offer is drawn, so one line is
    // drawn and the function returns.
    if (secret) {
        copy.add("Click to copy the password" + clearing + ".", ui.fonts.small, colour_white);
        reset_clip(ui);
        return;
    }
    copy.add("Click to copy ", ui.fonts.small, colour_white);
    copy.add(value, ui.fonts.small_bold, colour_value);
    copy.add(" to clipboard" + clearing + ".", ui.fonts.small, colour_white);

    // The address tests take lower-cased text; the lower-cased copy holds the value, so it is kept
    // in WipedText.
    WipedText lower(vault_lower_text(value));
    // The e-mail test is tried first, so a text passing both tests is offered for mailing; a text
    // passing neither gets no second line.
    const char* offer = looks_like_email(lower.get())         ? " Right click to email: "
                        : looks_like_web_address(lower.get()) ? " Right click to visit: "
                                                              : nullptr;
    if (offer != nullptr) {
        HintLine address{ui, VaultLayout::panel_left, layout.address_hint_y()};
        address.add(offer, ui.fonts.small, colour_white);
        address.add(value, ui.fonts.small_bold, colour_value);
    }
    reset_clip(ui);
}

// Draws pair i on its row and appends exactly one box to session.value_boxes, so the boxes stay
// indexed by pair number; an empty shown value appends a zero box that is never hit.
void draw_pair(Ui& ui, VaultSession& session, const VaultLayout& layout, int i, int value_x) {
    const VaultFields& fields = session.vault.fields;
    const int y = layout.pair_y(i);
    // value_x equals panel_left only when vault_value_column found no name width, and no names are
    // drawn then.
    if (value_x != VaultLayout::panel_left) {
        WipedText name(fields.name(i));
        // A name too wide for its column is cut rather than run under the value.
        set_clip(ui.back, VaultLayout::panel_left, y, std::max(VaultLayout::panel_left, value_x - 4),
                 y + layout.row_height + 1);
        draw_text_shadow(ui, ui.back, VaultLayout::panel_left, y, align_left, colour_white, ui.fonts.text_bold,
                         name.get(), colour_shadow);
    }
    VaultValueBox box;
    // The value as shown (dots for a hidden secret), so the box and the hover state match what is
    // on screen.
    WipedText value(vault_value_as_shown(session, i));
    if (!value.get().empty()) {
        set_clip(ui.back, VaultLayout::panel_left, y, layout.panel_right() + 1, y + layout.row_height + 1);
        if (i == session.hovered) {
            const FontSpec font = underlined(ui.fonts.text);
            draw_text(ui, ui.back, value_x, y, align_left, colour_value_hovered, font, value.get());
        } else {
            draw_text(ui, ui.back, value_x, y, align_left, colour_value, ui.fonts.text, value.get());
        }
        // The box width is cut at the panel's right edge, so a hit test cannot land past the
        // clipped text; its height is that of the drawn text.
        box = {value_x, y, std::min(ui.text_width, layout.panel_right() + 1 - value_x), ui.text_height};
    }
    session.value_boxes.push_back(box);
    reset_clip(ui);
}

}  // namespace

std::string vault_lower_text(const std::string& text) { return lower_text(text); }

// A value is hidden only while show_secrets is off, and then only for pairs whose name
// vault_name_is_secret marks.
bool vault_value_hidden(const VaultSession& session, int pair) {
    return !session.show_secrets && vault_name_is_secret(session.vault.fields.name(pair));
}

// A hidden value becomes as many dots as it has characters (char_count, not bytes), so its length
// still shows.
std::string vault_value_as_shown(const VaultSession& session, int pair) {
    WipedText value(session.vault.fields.value(pair));
    if (!vault_value_hidden(session, pair)) return value.get();
    return std::string(vault_hidden_dots(char_count(value.get())));
}

// Repaints one pair's value white and underlined over the restored background and presents only
// that box; does nothing when the pair has no box or its box is empty.
void draw_copied_value(Ui& ui, VaultSession& session, int pair) {
    if (pair < 0 || pair >= static_cast<int>(session.value_boxes.size())) return;
    const VaultValueBox& box = session.value_boxes[static_cast<size_t>(pair)];
    if (box.width <= 0) return;
    const VaultLayout layout = vault_layout(ui);
    WipedText value(vault_value_as_shown(session, pair));
    // Wide enough for the underline and the smoothing at the text's edges.
    restore_rect(ui, ui.background_image, box.x, box.y, box.width + 2, box.height + 2);
    // The clip runs to the panel's right edge, as in draw_pair, so the text is cut where it was
    // cut before.
    set_clip(ui.back, box.x, box.y, layout.panel_right() + 1, box.y + box.height + 2);
    const FontSpec font = underlined(ui.fonts.text);
    draw_text(ui, ui.back, box.x, box.y, align_left, colour_white, font, value.get());
    reset_clip(ui);
    present(ui, box.x, box.y, box.width + 2, box.height + 2);
}

// A button outside the range gets an empty caption. The lock caption follows open(), not locked(),
// so a vault that is unlocked but has no master password also reads "Unlock".
const char* vault_button_caption(const VaultSession& session, int button) {
    static const char* const captions[vault_button_count] = {"Find", "Add", "Edit", "Change Master", "Lock"};
    if (button == button_lock && !session.open()) return "Unlock";
    return button >= 0 && button < vault_button_count ? captions[button] : "";
}

const char* const vault_transfer_captions[2] = {"Import", "Export"};

// The panel less its 20-pixel right margin, split five ways and rounded. For example, at 1024
// wide, (1024 − 373 − 20) / 5 = 126.2 gives 126, so the last button ends at 1003.
int VaultLayout::button_width() const {
    return round_even((screen_width - panel_left - 20) / static_cast<double>(vault_button_count));
}

// The row height is at least 1, so the division below never divides by zero. The list gets the
// height left after list_top and 82 more pixels, in whole rows and at least one. For example, at
// 768 high with rows of 23, (768 − 85 − 82) / 23 = 26.13 gives 26 rows and bottom = 85 + 26 × 23 −
// 1 = 682.
VaultLayout vault_layout(const Ui& ui) {
    VaultLayout layout;
    layout.screen_width = ui.geometry.screen_width;
    layout.screen_height = ui.geometry.screen_height;
    layout.row_height = std::max(1, ui.fonts.line_height);
    layout.rows = std::max(1, round_even((layout.screen_height - VaultLayout::list_top - 82) /
                                         static_cast<double>(layout.row_height)));
    layout.bottom = VaultLayout::list_top + layout.rows * layout.row_height - 1;
    return layout;
}

// Picks one of three placements. Names and values sit side by side with a 10-pixel gap when they
// fit. Otherwise values end 20 pixels from the screen's right edge when the widest is under half
// the panel. Failing both, the column starts at the panel's middle. For example, with a panel of
// 631, names of 120 and values of 400, 530 fits, so the column is at 373 + 130 = 503.
int vault_value_column(const VaultLayout& layout, int widest_name, int widest_value) {
    const int panel = layout.panel_width();
    // With no name width (no pairs, or names that measure nothing), the value goes to the panel's
    // left edge and draw_pair then skips the names.
    if (widest_name <= 0) return VaultLayout::panel_left;
    if (widest_name + widest_value + name_gap <= panel) return VaultLayout::panel_left + widest_name + name_gap;
    if (panel / 2 > widest_value) return layout.screen_width - widest_value - 20;
    return VaultLayout::panel_left + panel / 2;
}

void draw_vault_row(Ui& ui, const VaultSession& session, const VaultLayout& layout, int position) {
    const int y = layout.row_top(position, session.top);
    // Positions scrolled out of the visible list are skipped; a visible position past the last
    // record is painted blank, so no old title remains.
    if (y < VaultLayout::list_top || y > layout.bottom) return;
    const bool record = position >= 0 && position < session.count();
    const uint32_t face = record && position == session.selection ? colour_selection : colour_list_back;
    fill_rect(ui.back, face, VaultLayout::list_left, y, layout.list_right(), y + layout.row_height - 1);
    if (!record) return;
    const Vault& vault = session.vault;
    // The title is the zero-terminated string right after the record header, at the offset the
    // index gives for this position.
    WipedText title(vault.records.data.zstring_at(static_cast<int64_t>(vault.index.at(position)) + vault_record_header));
    measure(ui, ui.fonts.text_bold, title.get());
    // The measured height centres the title vertically in its row.
    const int height = ui.text_height;
    set_clip(ui.back, VaultLayout::list_left, y, layout.list_right() + 1, y + layout.row_height);
    draw_text(ui, ui.back, VaultLayout::list_left + 2, y + (layout.row_height - height) / 2, align_left, colour_accent,
              ui.fonts.text_bold, title.get());
    reset_clip(ui);
}

void draw_vault_rows(Ui& ui, const VaultSession& session, const VaultLayout& layout) {
    // Draws every visible row from session.top on, including blank rows past the last record.
    for (int row = 0; row < layout.rows; ++row) draw_vault_row(ui, session, layout, session.top + row);
}

void draw_vault_scroll_bar(Ui& ui, const VaultSession& session, const VaultLayout& layout, int drag_mode) {
    draw_scroll_bar(ui, VaultLayout::bar_left, VaultLayout::list_top, VaultLayout::bar_right, layout.bottom,
                    layout.rows, session.count(), session.top, drag_mode);
}

namespace {

void draw_detail_line(Ui& ui, const VaultLayout& layout, int i, const std::string& text) {
    set_clip(ui.back, VaultLayout::panel_left, 0, layout.panel_right() + 1, layout.screen_height);
    draw_text_shadow(ui, ui.back, VaultLayout::panel_left, layout.pair_y(i), align_left, colour_white, ui.fonts.text,
                     text, colour_shadow);
    reset_clip(ui);
}

// The title is clipped at title_right, which leaves room for the Show/Hide button. The rule is a
// white line with a black line one pixel lower and one pixel further right.
void draw_title_and_rule(Ui& ui, const VaultLayout& layout, const std::string& title, int title_right) {
    const int left = VaultLayout::panel_left;
    set_clip(ui.back, left, VaultLayout::title_y, title_right + 1, VaultLayout::rule_y);
    draw_text_shadow(ui, ui.back, left, VaultLayout::title_y, align_left, colour_white, ui.fonts.text_bold, title,
                     colour_shadow);
    reset_clip(ui);
    fill_rect(ui.back, colour_white, left, VaultLayout::rule_y, layout.panel_right(), VaultLayout::rule_y);
    fill_rect(ui.back, colour_black, left + 1, VaultLayout::rule_y + 1, layout.panel_right() + 1,
              VaultLayout::rule_y + 1);
}

// What the panel says while the vault is not open.
void draw_locked_detail(Ui& ui, const VaultSession& session, const VaultLayout& layout) {
    draw_title_and_rule(ui, layout, "Locked", layout.panel_right());
    // An empty vault_file path counts as an existing file, so the "no file yet" lines show only
    // for a known path with nothing there.
    if (!session.vault_file.empty() && !vault_file_exists(session.vault_file)) {
        draw_detail_line(ui, layout, 0, "There is no password file yet.");
        draw_detail_line(ui, layout, 1, "Click Unlock or press Enter to choose your master password.");
        return;
    }
    draw_detail_line(ui, layout, 0, "Your passwords are locked.");
    draw_detail_line(ui, layout, 1, "Click Unlock or press Enter, then type your master password.");
    // The lock note is left out when the vault never locks itself (0 minutes); the row at index 2
    // stays blank as a gap.
    if (session.lock_minutes > 0) {
        const std::string minutes = session.lock_minutes == 1 ? "1 minute" : std::to_string(session.lock_minutes) +
                                                                                 " minutes";
        draw_detail_line(ui, layout, 3, "The vault locks itself after " + minutes + " without use.");
    }
}

}  // namespace

// Restores the panel's background, clears the hit boxes, then draws either the locked text or the
// selected record; an open vault with no records leaves the panel blank.
void draw_vault_detail(Ui& ui, VaultSession& session) {
    const VaultLayout layout = vault_layout(ui);
    const int left = VaultLayout::panel_left;
    const int right = layout.panel_right();
    // The black rule reaches one pixel past the panel's right edge.
    restore_rect(ui, ui.background_image, left, VaultLayout::title_y, right + 2 - left,
                 layout.button_top() - VaultLayout::title_y);
    restore_rect(ui, ui.background_image, left, layout.bottom + footer_area_top, right + 1 - left,
                 footer_area_height);
    session.value_boxes.clear();
    session.secret_toggle = {};
    if (!session.open()) {
        draw_locked_detail(ui, session, layout);
        return;
    }
    if (session.count() == 0) return;

    VaultRecordInfo info = parse_vault_record(session.vault, session.selection);
    // The title is copied into WipedText and the parsed copy wiped at once, so only the
    // wiped-on-leaving copy remains.
    WipedText title(info.title);
    wipe_text(info.title);
    const VaultFields& fields = session.vault.fields;
    int widest_name = 0, widest_value = 0;
    bool any_secret = false;
    // Widths are measured on the text as shown, so dots count for hidden values and the value
    // column can move when secrets are shown.
    for (int i = 0; i < fields.count; ++i) {
        WipedText name(fields.name(i)), value(vault_value_as_shown(session, i));
        any_secret = any_secret || vault_name_is_secret(name.get());
        widest_name = std::max(widest_name, measure(ui, ui.fonts.text_bold, name.get()));
        widest_value = std::max(widest_value, measure(ui, ui.fonts.text, value.get()));
    }
    const int value_x = vault_value_column(layout, widest_name, widest_value);

    int title_right = right;
    // The toggle appears only when some pair's name is secret; it sits at the right end of the
    // title row, and the title is then clipped 8 pixels short of it.
    if (any_secret) {
        // Show or hide this record's secret values.
        constexpr int toggle_width = 64, toggle_height = 22;
        session.secret_toggle = {right + 1 - toggle_width, VaultLayout::title_y - 1, toggle_width, toggle_height};
        const VaultValueBox& box = session.secret_toggle;
        draw_button(ui, 0, box.x, box.y, box.x + box.width, box.y + box.height, session.show_secrets ? "Hide" : "Show",
                    0);
        title_right = box.x - 8;
    }
    draw_title_and_rule(ui, layout, title.get(), title_right);

    // Appends one box per pair, in order, to the list cleared above.
    for (int i = 0; i < fields.count; ++i) draw_pair(ui, session, layout, i, value_x);
    // The hints get the real value rather than its dots; draw_hints itself leaves a secret value
    // out.
    if (session.hovered >= 0 && session.hovered < fields.count) {
        WipedText value(fields.value(session.hovered));
        draw_hints(ui, layout, value.get(), vault_name_is_secret(fields.name(session.hovered)));
    }
}

// Restores only the footer strip left of the panel, then writes the record count while the vault
// is open, else "Locked".
void draw_vault_footer(Ui& ui, const VaultSession& session, const VaultLayout& layout) {
    restore_rect(ui, ui.background_image, 0, layout.bottom + footer_area_top, VaultLayout::panel_left,
                 footer_area_height);
    const std::string footer = session.open() ? count_text(session.count(), "password", "passwords") : "Locked";
    draw_text_shadow(ui, ui.back, VaultLayout::list_left, layout.footer_y(), align_left, colour_white, ui.fonts.small,
                     footer, colour_shadow);
}

void draw_vault_screen(Ui& ui, VaultSession& session) {
    const VaultLayout layout = vault_layout(ui);
    reset_clip(ui);
    draw_page_background(ui);
    draw_main_frame(ui);
    // drawn_open is set to the state this drawing shows, before the captions that depend on it are
    // drawn.
    session.drawn_open = session.open();
    for (int i = 0; i < vault_button_count; ++i) {
        draw_button(ui, 0, layout.button_left(i), layout.button_top(), layout.button_left(i + 1), layout.bottom + 1,
                    vault_button_caption(session, i), 0);
    }
    // The two transfer buttons abut, and transfer_left(2) is one past panel_right, the right end
    // of the second button.
    for (int i = 0; i < 2; ++i) {
        draw_button(ui, 0, layout.transfer_left(i), layout.transfer_top(), layout.transfer_left(i + 1),
                    layout.transfer_top() + VaultLayout::transfer_height, vault_transfer_captions[i], 0);
    }
    draw_text_shadow(ui, ui.back, VaultLayout::list_left, VaultLayout::heading_y, align_left, colour_white,
                     ui.fonts.small_bold, "Title", colour_shadow);
    draw_inset_box(ui, VaultLayout::list_left, VaultLayout::list_top, layout.list_right(), layout.bottom,
                   colour_list_back);
    draw_vault_rows(ui, session, layout);
    draw_vault_scroll_bar(ui, session, layout);
    draw_vault_detail(ui, session);
    draw_vault_footer(ui, session, layout);
    // Everything above drew to the back buffer; this is the one present for the whole screen.
    present_all(ui);
}

}  // namespace qf
