// The program's one message box and input form: a raised panel with message
// lines, optional labelled single-line fields and a row of push buttons.
// Field texts travel in and out through the slots of ui.dialog_values.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "shell/byte_buffer.h"

namespace qf {

struct Ui;

// dialog_values slot i starts at byte i * dialog_slot_size and holds one text
// of at most dialog_slot_chars characters: its byte length in 16 bits, then
// its UTF-8 bytes (up to four a character).
constexpr int dialog_slot_chars = 81;
constexpr int dialog_slot_size = 2 + 4 * dialog_slot_chars + 2;
// Room for every slot a dialog can fill.
constexpr int dialog_values_size = 32 * dialog_slot_size;
std::string dialog_slot_text(const ByteBuffer& values, int slot);
// Stores the text cut to dialog_slot_chars characters at a character
// boundary (never between a letter and its marks).
void put_dialog_slot_text(ByteBuffer& values, int slot, std::string_view text);
// A dialog has at most this many fields.
constexpr int dialog_max_fields = 20;

// One input row of a dialog. Positions count characters from 0; the
// selection is the characters between anchor and end (none when equal).
struct DialogField {
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // the box, both corners included
    int max_length = 0;                  // most characters the field accepts
    int caret = 0;
    int anchor = 0;
    int end = 0;
    std::string text;  // UTF-8 in NFC; caret, anchor and end are byte offsets
    // A field may keep the end of its text from view (the secret value after
    // a line's name): hidden_from gives the byte offset where the hidden part
    // of a text starts, or std::string_view::npos when all of it shows. Each
    // hidden character is drawn as hide_with; editing works on the text
    // itself, and the clipboard gets nothing from the field while any part
    // is hidden. Unset, the field shows its text (or, drawn masked, one
    // asterisk a character).
    std::function<size_t(std::string_view text)> hidden_from;
    std::string hide_with = "*";
    // A character typed or pasted into a full field (its max_length, or a
    // box with no room left) is refused with a sign: the box shows a red
    // frame, and "N characters at most" where that fits, until this time of
    // ui.platform.ticks() or the next change. 0: no sign.
    uint32_t full_sign_until = 0;
};

// How long a full field shows that it refused a character.
constexpr uint32_t field_full_sign_ms = 1500;

// What a dialog may add to the plain form of show_dialog.
struct DialogOptions {
    // Every field as asterisks, its text kept off the clipboard (password
    // prompts).
    bool masked = false;
    // See show_dialog.
    int save_on_quit = 0;
    // Fields that hide part of their text: for a field's number (from 0) and
    // text, the byte offset where the hidden part starts, or
    // std::string_view::npos when all of it shows (see DialogField). A
    // dialog with hidden parts has a Show button at the right end of its
    // button row; it and Ctrl+H show them in clear until pressed again.
    // Every dialog opens with them hidden.
    std::function<size_t(int field, std::string_view text)> hidden_from;
    std::string hide_with = "*";
    // An action on the field that holds the caret, with a button of this
    // caption at the left end of the button row and Ctrl with the caption's
    // first letter. It gets the field's number and text and returns true
    // when it changed the text; it may open panels of its own, and leaves
    // the screen as it found it. The caret then stands at the end of that
    // field; the other fields keep their texts.
    std::string action_caption;
    std::function<bool(int field, std::string& text)> action;
};

// message: lines separated by "|" (empty: no lines). labels: one per field,
// "|"-separated (empty: no labels). buttons: "|"-separated captions.
// max_length: 0 no fields; 1-99 fields of that many characters starting
// empty; above 100 the same length (minus 100) starting with the texts of
// their dialog_values slots. result receives the 1-based number of the chosen
// button, or default_result for Enter; when the program is asked to quit
// while the dialog is open it keeps the value the caller put there.
// Returns result. masked shows every field as asterisks and keeps field
// texts off the clipboard.
//
// save_on_quit: record dialogs (adding or editing an address, a password, a
// vehicle or one of its entries) pass the number of their Save button. When
// the user asks to quit (the Quit button or the window's close box) while a
// field differs from what it started with, the dialog first asks "Save your
// changes before quitting?" with Save, Discard and Cancel:
//   Save    - the dialog ends as if that Save button was chosen, and the quit
//             takes effect at the next waiting poll after the caller stored
//             the record (ui.quit_after_save);
//   Discard - the dialog ends as on any quit (result keeps the caller's value);
//   Cancel  - the dialog goes on.
// A request from the system (SIGTERM at log-out) ends the dialog without
// asking, as every quit does for dialogs that pass 0.
int show_dialog(Ui& ui, const std::string& message, const std::string& labels, int default_result,
                const std::string& buttons, int max_length, int& result, bool masked = false,
                int save_on_quit = 0);
int show_dialog(Ui& ui, const std::string& message, const std::string& labels, int default_result,
                const std::string& buttons, int max_length, int& result, const DialogOptions& options);

// True when `text` shows whole in a field of a dialog whose fields take
// field_length characters (the box keeps its margin, as typing does).
bool dialog_field_fits(Ui& ui, int field_length, std::string_view text);

// The question a record dialog asks before the program quits: 1 Save,
// 2 Discard, 3 Cancel.
int ask_save_before_quit(Ui& ui);

// Breaks a sentence into dialog message lines ("|"-separated) that fit the
// window, for messages composed from file names and system reasons.
std::string dialog_lines(Ui& ui, const std::string& text);

// Draws a field into the back buffer (not presented). first_time adds the
// sunken frame around the box.
void draw_field(Ui& ui, DialogField& field, bool first_time, bool caret_visible, bool masked);

// Applies the current input (editing keys, clipboard keys, typed characters,
// a mouse press in the box) to the field; true when its text, caret or
// selection changed. A refused character starts the field's full sign
// (full_sign_until changes; the caller redraws the field).
bool edit_field(Ui& ui, DialogField& field, bool masked);

// Caret, anchor and end at the end of the text (never beyond max_length).
void caret_to_end(DialogField& field);

// Pixel rectangle a field occupies on screen, with its sunken frame.
void present_field(Ui& ui, const DialogField& field);

}  // namespace qf
