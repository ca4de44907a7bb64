/*
 * Keeps the print settings block that every printout is laid out with: builds each printout's
 * default PrintJob, resets a block to a job's defaults and the default printer, reads, checks and
 * writes the per-layout profile file, and fits positions and spacings to the page and the preview.
 * The usual order is reset_print_settings to set setup.job and a fresh block, then
 * load_print_profile, whose check compares the file against that job and replaces the block only
 * when nothing is wrong. After that, fit_layout follows every change of paper, orientation,
 * position or spacing. save_print_profile writes the block's first total bytes back. All of these
 * share PrintSetup's block, in which texts switch between Windows-1252 and UTF-8 under the marker
 * byte at ps_text_coding.
 */
#include "printing/print_settings.h"

#include <algorithm>
#include <cmath>

#include "platform/printing.h"
#include "platform/unicode_text.h"
#include "shell/data_files.h"
#include "shell/files.h"
#include "shell/text_coding.h"
#include "shell/texts.h"
#include "shell/units.h"

namespace qf {

namespace {

// The job's layout fields.
void write_layout(PrintSetup& s, const PrintJob& j) {
    ps_set(s, ps_layout_kind, j.layout_kind);
    ps_set(s, ps_horizontal_position, j.horizontal_position);
    ps_set(s, ps_vertical_position, j.vertical_position);
    ps_set(s, ps_horizontal_spacing, j.horizontal_spacing);
    ps_set(s, ps_vertical_spacing, j.vertical_spacing);
    ps_set(s, ps_cell_width, j.cell_width);
    ps_set(s, ps_cell_height, j.cell_height);
    ps_set(s, ps_columns, j.columns);
    ps_set(s, ps_rows, j.rows);
    ps_set(s, ps_font_size, j.font_size);
    // Orientation is a single byte at 44, so it is written with put_byte; a dword written there
    // would also overwrite the outline, copies and quick-index bytes at 45-47.
    s.block.put_byte(ps_orientation, j.orientation);
}

// Every address printout shares the "AP" prefix, and its vertical spacing stays 0 from PrintJob's
// default. Orientation 2 swaps the page, so layout 1 gets 11000 wide by 8500 tall.
PrintJob address_job(int kind, int32_t h, int32_t v, int32_t hs, int32_t cw, int32_t ch, int32_t cols, int32_t rows,
                     int32_t size, int32_t orientation) {
    PrintJob j;
    j.prefix = "AP";
    j.layout_kind = kind;
    j.horizontal_position = h;
    j.vertical_position = v;
    j.horizontal_spacing = hs;
    j.cell_width = cw;
    j.cell_height = ch;
    j.columns = cols;
    j.rows = rows;
    j.font_size = size;
    j.orientation = orientation;
    j.page_width = orientation == 2 ? 11000 : 8500;
    j.page_height = orientation == 2 ? 8500 : 11000;
    return j;
}

// A face name ends with a zero byte inside its 32 bytes.
bool face_ends_in_place(const ByteBuffer& block) {
    // Scans all 32 bytes of the face slot; a name with no zero among them would run on into the
    // rest of the LOGFONT.
    for (int32_t i = 0; i < ps_face_room; ++i)
        if (block.byte_at(ps_face + i) == 0) return true;
    return false;
}

// The profile's own account of itself holds together with the layout it is
// named after; anything else is a damaged or foreign file.
std::string profile_problem(const ByteBuffer& file, const PrintJob& job) {
    // The file must reach at least through the paper width field (2052 bytes) and be no larger
    // than a block (16000).
    const int64_t size = file.size();
    if (size < ps_driver_paper_width + 2 || size > print_block_size) return "its size is wrong";
    // ps_total must equal the file's size, so a taken profile's total covers exactly the bytes
    // that were read.
    if (file.dword_at(ps_total) != size) return "its length field does not match its size";
    // The grid must be the job's own, so a file that describes another layout is refused even when
    // it is otherwise sound.
    if (file.dword_at(ps_cell_width) != job.cell_width || file.dword_at(ps_cell_height) != job.cell_height ||
        file.dword_at(ps_columns) != job.columns || file.dword_at(ps_rows) != job.rows ||
        file.dword_at(ps_layout_kind) != job.layout_kind)
        return "it describes another layout";
    const int32_t size_points = file.dword_at(ps_font_size);
    // 0 is allowed and means the printout's own default size.
    if (size_points != 0 && (size_points < 6 || size_points > 25)) return "its font size is out of range";
    const int32_t orientation = file.byte_at(ps_orientation);
    if (orientation != 1 && orientation != 2) return "its orientation is unknown";
    for (int32_t at : {ps_horizontal_position, ps_vertical_position, ps_horizontal_spacing, ps_vertical_spacing})
        if (file.dword_at(at) < 0 || file.dword_at(at) > 20000) return "a position or spacing is out of range";
    if (!face_ends_in_place(file)) return "its font name is damaged";
    // The printer slot starts with a length byte followed by at most 199 text bytes (1800 up to
    // the driver settings at 2000).
    if (file.byte_at(ps_printer) > ps_driver - ps_printer - 1) return "its printer name is damaged";
    // Each of the four return lines starts with a length byte, which must not exceed 81.
    for (int line = 0; line < 4; ++line)
        if (file.byte_at(ps_return_address + ps_return_line_step * line) > ps_return_line_max)
            return "its return address is damaged";
    return {};
}

}  // namespace

// Layout kind 0: one 7" x 10" cell at 0.75" from the left and 0.5" from the top, 12 pt, portrait,
// on the default 8500 x 11000 page.
PrintJob vehicle_report_job() {
    PrintJob j;
    j.prefix = "VP";
    j.horizontal_position = 750;
    j.vertical_position = 500;
    j.cell_width = 7000;
    j.cell_height = 10000;
    j.font_size = 12;
    j.orientation = 1;
    return j;
}

PrintJob address_layout_job(int layout) {
    switch (layout) {
    // Example: layout 2 is 4 columns by 20 rows of 1.75" x 0.5" labels, 0.313" apart, in 10 pt.
    case 1: return address_job(1, 1500, 2188, 0, 9500, 4125, 1, 1, 14, 2);
    case 2: return address_job(2, 313, 500, 313, 1750, 500, 4, 20, 10, 1);
    case 3: return address_job(3, 187, 500, 125, 2625, 1000, 3, 10, 14, 1);
    case 4: return address_job(4, 187, 500, 125, 4000, 1000, 2, 10, 16, 1);
    case 5: return address_job(5, 187, 500, 125, 4000, 2000, 2, 5, 20, 1);
    case 6: return address_job(6, 750, 500, 1250, 4250, 1875, 2, 4, 12, 2);
    // Any other number gives a job with a zero grid and zero font size; its cell size is also 0.
    default: {
        PrintJob j;
        j.columns = j.rows = 0;
        j.font_size = 0;
        return j;
    }
    }
}

PrintJob day_timer_job() {
    // Two 3" x 5.75" cells side by side, 0.75" apart, 8 pt, portrait, with layout kind 0 and the
    // "AP" prefix.
    PrintJob j = address_job(0, 500, 500, 750, 3000, 5750, 2, 1, 8, 1);
    j.font_only_with_printer = true;
    return j;
}

int32_t ps_get(const PrintSetup& setup, int32_t offset) { return setup.block.dword_at(offset); }
void ps_set(PrintSetup& setup, int32_t offset, int32_t value) { setup.block.put_dword(offset, value); }
// ---- the profile's texts ---------------------------------------------------------
// The block is the file's image. Its texts are Windows-1252 while they all
// fit it; once one does not, every text of the block is UTF-8 and the byte at
// ps_text_coding (which the layout leaves zero) is 1. A text is cut to its
// slot's bytes at a character boundary.

namespace {

// One text slot of the block: where it starts, how many text bytes it holds, and whether the text
// ends with a zero or starts with a length byte.
struct ProfileText {
    int32_t at;
    int32_t room;  // bytes of text the slot holds
    bool zero_ended;
};

// 31 text bytes, which leaves the 32nd byte for the ending zero.
constexpr ProfileText face_text{ps_face, ps_face_room - 1, true};
constexpr ProfileText printer_text{ps_printer, ps_driver - ps_printer - 1, false};
constexpr ProfileText return_line_text(int line) {
    return {ps_return_address + ps_return_line_step * line, ps_return_line_max, false};
}
// The order matters: settle_text_coding pairs its converted texts with these slots by index.
constexpr ProfileText profile_texts[] = {face_text, printer_text, return_line_text(0), return_line_text(1),
                                         return_line_text(2), return_line_text(3)};

bool texts_in_utf8(const ByteBuffer& block) { return block.byte_at(ps_text_coding) == 1; }

// Cut to the slot's room, so a text is never read past its slot even when its length byte claims
// more.
std::string stored_bytes(const ByteBuffer& block, const ProfileText& slot) {
    std::string text = slot.zero_ended ? block.zstring_at(slot.at) : block.pstring_at(slot.at);
    if (text.size() > static_cast<size_t>(slot.room)) text.resize(static_cast<size_t>(slot.room));
    return text;
}

void store_bytes(ByteBuffer& block, const ProfileText& slot, std::string_view bytes) {
    const std::string text(bytes.substr(0, cut_at_bytes(bytes, static_cast<size_t>(slot.room))));
    if (slot.zero_ended) {
        // The whole 32-byte face slot is cleared first, so no tail of a longer earlier name stays
        // behind the new zero.
        block.fill(slot.at, slot.room + 1, 0);
        block.put_zstring(slot.at, text);
    } else {
        block.put_pstring(slot.at, text);
    }
}

// Always returns UTF-8. An unmarked block is converted from Windows-1252; a marked one is taken as
// UTF-8 where it is valid.
std::string profile_text(const ByteBuffer& block, const ProfileText& slot) {
    const std::string bytes = stored_bytes(block, slot);
    // A marked profile that another program wrote to keeps what it wrote.
    return texts_in_utf8(block) ? utf8_or_cp1252(bytes) : cp1252_to_utf8_exact(bytes);
}

void set_profile_text(ByteBuffer& block, const ProfileText& slot, const std::string& text) {
    std::string single;
    // Example: a face of "Arial" converts exactly and is stored as single bytes, and the block
    // stays unmarked.
    if (!texts_in_utf8(block)) {
        if (utf8_to_cp1252_exact(text, single)) {
            store_bytes(block, slot, single);
            return;
        }
        // The first text beyond Windows-1252 turns the others into UTF-8.
        for (const ProfileText& other : profile_texts) store_bytes(block, other, profile_text(block, other));
        block.put_byte(ps_text_coding, 1);
    }
    store_bytes(block, slot, text);
}

// Before a save: back to Windows-1252 when every text fits it again, so the
// file is what programs without the marker expect.
void settle_text_coding(ByteBuffer& block) {
    // All or nothing: the block goes back to Windows-1252 only when all six texts convert.
    // Otherwise it returns at the first text that does not, having changed nothing.
    if (!texts_in_utf8(block)) return;
    std::vector<std::string> singles;
    for (const ProfileText& slot : profile_texts) {
        std::string single;
        if (!utf8_to_cp1252_exact(profile_text(block, slot), single)) return;
        singles.push_back(std::move(single));
    }
    for (size_t i = 0; i < singles.size(); ++i) store_bytes(block, profile_texts[i], singles[i]);
    block.put_byte(ps_text_coding, 0);
}

}  // namespace

std::string printer_name(const PrintSetup& setup) { return profile_text(setup.block, printer_text); }
std::string face_name(const PrintSetup& setup) { return profile_text(setup.block, face_text); }
void set_face_name(PrintSetup& setup, const std::string& face) { set_profile_text(setup.block, face_text, face); }

std::string return_address_line(const PrintSetup& setup, int line) {
    return profile_text(setup.block, return_line_text(line));
}

void set_return_address_line(PrintSetup& setup, int line, const std::string& text) {
    set_profile_text(setup.block, return_line_text(line), text);
}

// Row 0-23 selects the byte at 100 + row and column 0-7 its bit; anything outside these ranges
// counts as not enabled. Example: row 2, column 3 is bit 3 of byte 102.
bool cell_enabled(const PrintSetup& setup, int row, int column) {
    if (row < 0 || row >= ps_cell_mask_rows || column < 0 || column > 7) return false;
    return (setup.block.byte_at(ps_cell_masks + row) >> column & 1) != 0;
}

// 255 sets all eight column bits in each of the 24 row bytes.
void enable_all_cells(PrintSetup& setup) { setup.block.fill(ps_cell_masks, ps_cell_mask_rows, 255); }

int32_t paper_code(const PrintSetup& setup) {
    // The paper field is read only when total reaches past it (2048); a block with no printer
    // (total 0) reads as Letter.
    if (ps_get(setup, ps_total) < ps_driver_paper_size + 2) return paper_letter;
    return setup.block.word_at(ps_driver_paper_size);
}

void default_driver_settings(const std::string& printer, ByteBuffer& driver) {
    buffer_free(driver);
    buffer_create(driver_settings_size, driver);
    driver.fill(0, driver_settings_size, 0);
    // The device name is cut to 31 bytes, so it keeps its ending zero in the 32-byte zeroed field.
    driver.put_zstring(0, printer.substr(0, cut_at_bytes(printer, 31)));
    driver.put_word(32, 0x0401);                       // layout version of the driver settings
    driver.put_word(36, driver_settings_size);         // size of the public part
    driver.put_dword(40, 0x1 | 0x2 | 0x100 | 0x400 | 0x2000);  // orientation, paper, copies, quality, resolution
    // Block offsets minus ps_driver give the offsets inside the driver settings: orientation at
    // 44, paper at 46.
    driver.put_word(ps_driver_orientation - ps_driver, 1);
    driver.put_word(ps_driver_paper_size - ps_driver, paper_letter);
    driver.put_word(52, 100);                          // scale
    driver.put_word(54, 1);                            // copies
    driver.put_word(58, print_dpi);                    // print quality
    driver.put_word(64, print_dpi);                    // vertical resolution
    driver.put_zstring(70, "Letter");                  // form name
}

void store_printer(PrintSetup& setup, const std::string& printer, const ByteBuffer& driver) {
    const int32_t size = static_cast<int32_t>(driver.size());
    // The block grows when the driver settings would not fit; if it is still too small after that,
    // nothing is stored.
    if (static_cast<int32_t>(setup.block.size()) < ps_driver + size) buffer_resize(ps_driver + size, setup.block);
    if (static_cast<int32_t>(setup.block.size()) < ps_driver + size) return;
    // Example: the default 156-byte driver settings give a total of 2156.
    ps_set(setup, ps_total, ps_driver + size);
    buffer_copy(driver, 0, setup.block, ps_driver, size);
    // The whole printer slot is cleared so that no bytes of a longer old name remain after the new
    // text. Storing the name may switch the block's texts to UTF-8.
    setup.block.fill(ps_printer, ps_driver - ps_printer, 0);
    set_profile_text(setup.block, printer_text, printer);
}

std::string default_printer(const PrintContext& context) {
    if (!context.system) return pdf_printer_name;
    std::string name = context.system->default_printer();
    if (!name.empty()) return name;
    std::vector<std::string> names = context.system->printers();
    return names.empty() ? std::string(pdf_printer_name) : names.front();
}

void reset_print_settings(const PrintContext& context, PrintSetup& setup, const PrintJob& job) {
    buffer_free(setup.block);
    buffer_create(print_block_size, setup.block);
    setup.block.fill(0, print_block_size, 0);
    setup.job = job;
    write_layout(setup, job);
    setup.block.put_byte(ps_copies, 1);
    enable_all_cells(setup);
    const std::string printer = default_printer(context);
    bool found = false;
    if (!printer.empty()) {
        ByteBuffer driver;
        default_driver_settings(printer, driver);
        // The driver's orientation follows the job, replacing the portrait default of
        // default_driver_settings.
        driver.put_word(ps_driver_orientation - ps_driver, job.orientation);
        store_printer(setup, printer, driver);
        found = true;
    }
    // Without a printer, a job marked font_only_with_printer (the Day-Timer pages) keeps an empty
    // face and size 0.
    if (!job.font_only_with_printer || found) {
        set_face_name(setup, "Arial");
        ps_set(setup, ps_font_size, job.font_size);
    } else {
        ps_set(setup, ps_font_size, 0);
    }
    // The job's page size stands until fit_layout takes the size from the driver's paper.
    setup.page_width = job.page_width;
    setup.page_height = job.page_height;
}

std::string print_profile_name(const PrintJob& job) {
    return std::string(job.prefix) + format_mask(job.cell_width / 10.0, "000") +
           format_mask(job.cell_height / 10.0, "000") + ".dat";
}

// Eight names: the vehicle report, layouts 1-6 and the Day-Timer pages, in that order.
std::vector<std::string> print_profile_names() {
    std::vector<std::string> names{print_profile_name(vehicle_report_job())};
    for (int layout = 1; layout <= 6; ++layout) names.push_back(print_profile_name(address_layout_job(layout)));
    names.push_back(print_profile_name(day_timer_job()));
    return names;
}

// The file is checked against setup.job, so the job must already be set. On a problem the block is
// left untouched.
bool take_print_profile(PrintSetup& setup, const ByteBuffer& file, std::string& problem) {
    problem = profile_problem(file, setup.job);
    if (!problem.empty()) return false;
    buffer_free(setup.block);
    buffer_create(print_block_size, setup.block);
    setup.block.fill(0, print_block_size, 0);
    // The file is copied into a fresh zeroed block, so every byte past the file's size is 0.
    buffer_copy(file, 0, setup.block, 0, file.size());
    return true;
}

bool load_print_profile(const PrintContext& context, PrintSetup& setup, std::string& problem) {
    // The state of any earlier load is cleared first, so a second load does not carry over an old
    // problem or damaged file.
    problem.clear();
    setup.profile_unreadable.clear();
    buffer_free(setup.damaged_profile);
    setup.damaged_copy.clear();
    const std::string path = context.data_folder + print_profile_name(setup.job);
    ByteBuffer file;
    std::string reason;
    // Anything larger than a block is damaged; the margin only lets such a
    // file be read, judged and replaced.
    const DataFileState state = read_data_file(path, file, reason, 1 << 20);
    // A missing profile is no problem: the block keeps its defaults and problem stays empty.
    if (state == DataFileState::missing) return false;
    if (state == DataFileState::unreadable) {
        setup.profile_unreadable = reason;
        problem = "The print settings in " + path + " could not be read (" + reason + "); the file is left as it is.";
        return false;
    }
    if (take_print_profile(setup, file, problem)) return true;
    problem = "The print settings in " + path + " were not used: " + problem + ".";
    // The damaged bytes are kept, so that the next save can set them aside before writing over the
    // file.
    setup.damaged_profile = std::move(file);
    return false;
}

bool save_print_profile(const PrintContext& context, PrintSetup& setup, std::string& error) {
    const int32_t total = ps_get(setup, ps_total);
    // The orientation byte is copied into the driver settings only when total reaches the driver's
    // orientation field.
    if (total >= ps_driver_orientation + 2) setup.block.put_word(ps_driver_orientation, setup.block.byte_at(ps_orientation));
    if (total <= 0 || total > static_cast<int32_t>(setup.block.size())) {
        error = "There are no print settings to keep.";
        return false;
    }
    const std::string name = print_profile_name(setup.job);
    settle_text_coding(setup.block);
    if (!setup.profile_unreadable.empty()) {
        error = "Could not save " + name + ": it could not be read (" + setup.profile_unreadable +
                "), so it is left as it is.";
        return false;
    }
    const std::string path = context.data_folder + name;
    // The damaged file is copied aside before it is overwritten. Its bytes are then freed, so a
    // later save does not copy it again.
    if (!setup.damaged_profile.empty()) {
        std::string copy_error;
        if (!keep_damaged_copy(path, setup.damaged_profile, setup.damaged_profile.size(), setup.damaged_copy,
                               copy_error)) {
            error = "Could not save " + name + " over the damaged one: " + copy_error + " It is left as it is.";
            return false;
        }
        buffer_free(setup.damaged_profile);
    }
    return save_data_file(path, setup.block, total, error);
}

// Ties go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
int round_whole(double value) { return static_cast<int>(round_even(value)); }

// 625 / 10 is 62.5 thousandths, one sixteenth of an inch. Example: 313 gives 3130 / 625 = 5.008,
// then 5, then 312.5, which rounds to 312 (ties to even). 100 gives 1.6, then 2, then 125.
int32_t snap_sixteenth(double length) { return round_whole(round_even(10.0 * length / 625.0) * 625.0 / 10.0); }

void fit_layout(PrintSetup& s) {
    paper_dimensions(paper_code(s), s.page_width, s.page_height);
    if (s.block.byte_at(ps_orientation) == 2) std::swap(s.page_width, s.page_height);
    // 50 thousandths of an inch a pixel, or the fewest whole thousandths
    // that keep the page inside the preview's room (Legal would stand 280
    // pixels tall at 50).
    int32_t unit = 50;
    const int32_t longest = std::max(s.page_width, s.page_height);
    // Example: Legal, 14000 long, is 280 pixels at 50, so unit = (14000 + 239) / 240 = 59. The
    // preview is then 144 x 237. Letter stays at 50 and gives 170 x 220.
    if (longest / unit > preview_room) unit = (longest + preview_room - 1) / preview_room;
    s.preview_width = std::max(1, s.page_width / unit);
    s.preview_height = std::max(1, s.page_height / unit);
    s.preview_left = round_whole(s.panel_left + 130 - s.preview_width / 2.0);
    s.preview_top = round_whole(s.panel_top + 150 - s.preview_height / 2.0);
    s.scale_x = std::max(1, round_whole(static_cast<double>(s.page_width) / s.preview_width));
    s.scale_y = std::max(1, round_whole(static_cast<double>(s.page_height) / s.preview_height));

    const int32_t columns = ps_get(s, ps_columns), rows = ps_get(s, ps_rows);
    // The room is the page left after all cells and the gaps between them. For the vehicle report
    // on Letter it is 8500 - 7000 = 1500 across and 1000 down, and the positions are clamped into
    // 0..room before they are snapped.
    const int64_t room_x = snap_sixteenth(static_cast<double>(s.page_width) -
                                          static_cast<double>(columns) * ps_get(s, ps_cell_width) -
                                          static_cast<double>(columns - 1) * ps_get(s, ps_horizontal_spacing));
    const int64_t room_y = snap_sixteenth(static_cast<double>(s.page_height) -
                                          static_cast<double>(rows) * ps_get(s, ps_cell_height) -
                                          static_cast<double>(rows - 1) * ps_get(s, ps_vertical_spacing));
    const int64_t h = std::max<int64_t>(std::min<int64_t>(ps_get(s, ps_horizontal_position), room_x), 0);
    const int64_t v = std::max<int64_t>(std::min<int64_t>(ps_get(s, ps_vertical_position), room_y), 0);
    ps_set(s, ps_horizontal_position, snap_sixteenth(static_cast<double>(h)));
    ps_set(s, ps_vertical_position, snap_sixteenth(static_cast<double>(v)));
    // A single column or row has no gap, so its spacing is forced to 0.
    ps_set(s, ps_horizontal_spacing, columns < 2 ? 0 : snap_sixteenth(ps_get(s, ps_horizontal_spacing)));
    ps_set(s, ps_vertical_spacing, rows < 2 ? 0 : snap_sixteenth(ps_get(s, ps_vertical_spacing)));
}

void nudge_position(PrintSetup& s, NudgeDirection direction) {
    switch (direction) {
    // Steps alternate 62 and 63 around a sixteenth (62.5), and fit_layout snaps the result.
    // Example: 750 + 63 = 813 snaps to 812; 750 - 62 = 688 stays 688.
    case NudgeDirection::left: ps_set(s, ps_horizontal_position, ps_get(s, ps_horizontal_position) - 62); break;
    case NudgeDirection::right: ps_set(s, ps_horizontal_position, ps_get(s, ps_horizontal_position) + 63); break;
    case NudgeDirection::up: ps_set(s, ps_vertical_position, ps_get(s, ps_vertical_position) - 62); break;
    case NudgeDirection::down: ps_set(s, ps_vertical_position, ps_get(s, ps_vertical_position) + 63); break;
    }
    fit_layout(s);
}

bool step_spacing(PrintSetup& s, NudgeDirection direction) {
    const bool across = direction == NudgeDirection::left || direction == NudgeDirection::right;
    const int32_t count = ps_get(s, across ? ps_columns : ps_rows);
    if (count < 2) return false;
    const int32_t field = across ? ps_horizontal_spacing : ps_vertical_spacing;
    const int32_t spacing = ps_get(s, field);
    int32_t value;
    if (direction == NudgeDirection::left || direction == NudgeDirection::up) {
        value = std::max(0, spacing - 62);
    } else {
        const double page = across ? s.page_width : s.page_height;
        const double position = ps_get(s, across ? ps_horizontal_position : ps_vertical_position);
        const double cell = ps_get(s, across ? ps_cell_width : ps_cell_height);
        // Growth is capped at the spacing that still fits every cell on the page. Example, layout
        // 2 across: (8500 - 313 - 4 x 1750) / 3 = 395.7. Then 313 + 63 = 376 is below this cap,
        // and it snaps to 375.
        const double most = (page - position - count * cell) / (count - 1);
        value = std::max(0, round_whole(std::min(static_cast<double>(spacing) + 63, most)));
    }
    ps_set(s, field, value);
    fit_layout(s);
    return true;
}

std::string position_text(int32_t thousandths) { return format_mask(thousandths / 1000.0, "0.000") + "\""; }

std::string value_or_none(const std::string& name) {
    return trim_blanks(name).empty() ? std::string("NONE SELECTED") : name;
}

}  // namespace qf
