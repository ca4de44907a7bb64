// Choosing the printer, its paper, the font and the size of a printout.
#include <algorithm>

#include "platform/printing.h"
#include "platform/unicode_text.h"
#include "printing/print_setup.h"
#include "toolkit/choice.h"
#include "toolkit/drop_list.h"
#include "toolkit/ui.h"

namespace qf {

namespace {

// The paper dialog's rows: each paper upright and turned.
struct PaperRow {
    // One of the paper_* values.
    int paper;
    // 1 for portrait, 2 for landscape, as in the driver block.
    int orientation;
    // The row's label; '+' parts the paper's name from its size.
    const char* text;
};
// The dialog's row order: paper_dialog uses the chosen row as a direct index here.
constexpr PaperRow paper_rows[] = {
    {paper_letter, 1, "Letter, portrait+8-1/2\" x 11\""},
    {paper_letter, 2, "Letter, landscape+11\" x 8-1/2\""},
    {paper_legal, 1, "Legal, portrait+8-1/2\" x 14\""},
    {paper_legal, 2, "Legal, landscape+14\" x 8-1/2\""},
    {paper_a4, 1, "A4, portrait+210 x 297 mm"},
    {paper_a4, 2, "A4, landscape+297 x 210 mm"},
    {paper_envelope10, 1, "Envelope #10, portrait+4-1/8\" x 9-1/2\""},
    {paper_envelope10, 2, "Envelope #10, landscape+9-1/2\" x 4-1/8\""},
};

// The form name written into the driver block; any unknown paper value gives "Letter".
const char* form_name(int paper) {
    switch (paper) {
    case paper_legal: return "Legal";
    case paper_a4: return "A4";
    case paper_envelope10: return "Envelope #10";
    default: return "Letter";
    }
}

}  // namespace

// The system's printers, with the PDF printer taken out wherever it appears, sorted by
// text_sort_key. The bubble sort keeps equal keys in the system's order. The PDF printer is always
// put last, so the list is never empty; with no system it is just that one name.
std::vector<std::string> printer_list(const PrintContext& context) {
    std::vector<std::string> names;
    if (context.system) names = context.system->printers();
    names.erase(std::remove(names.begin(), names.end(), std::string(pdf_printer_name)), names.end());
    // Each name's key is made once; the keys move with their names.
    std::vector<std::string> keys;
    for (const std::string& name : names) keys.push_back(text_sort_key(name));
    for (bool swapped = true; swapped;) {
        swapped = false;
        for (size_t i = 1; i < names.size(); ++i)
            if (keys[i - 1] > keys[i]) {
                std::swap(names[i - 1], names[i]);
                std::swap(keys[i - 1], keys[i]);
                swapped = true;
            }
    }
    names.emplace_back(pdf_printer_name);
    return names;
}

std::string paper_options() {
    std::string options;
    // Rows joined by '|', as "Letter, portrait+...|Letter, landscape+...".
    for (const PaperRow& r : paper_rows) options += (options.empty() ? "" : "|") + std::string(r.text);
    return options;
}

// The driver buffer's offsets are block offsets less ps_driver. Any orientation but 2 counts as
// portrait, and when no row matches, row 0 (Letter, portrait) is preselected. After the loop, row
// holds the row count (8).
bool paper_dialog(Ui& ui, const std::string& printer, ByteBuffer& driver) {
    const int paper = driver.word_at(ps_driver_paper_size - ps_driver);
    const int orientation = driver.word_at(ps_driver_orientation - ps_driver) == 2 ? 2 : 1;
    const std::string options = paper_options();
    int selected = 0, row = 0;
    for (const PaperRow& r : paper_rows) {
        if (r.paper == paper && r.orientation == orientation) selected = row;
        ++row;
    }
    // Starts at 1 (Cancel), so a dialog that leaves it alone counts as cancelled and the driver
    // stays untouched.
    int result = 1;
    show_choice(ui, printer + "|Paper and orientation", options, "OK|Cancel", result, selected);
    if (result != 0 || selected < 0 || selected >= row) return false;
    const PaperRow& chosen = paper_rows[selected];
    driver.put_word(ps_driver_orientation - ps_driver, chosen.orientation);
    driver.put_word(ps_driver_paper_size - ps_driver, chosen.paper);
    driver.put_word(ps_driver_paper_length - ps_driver, 0);
    driver.put_word(ps_driver_paper_width - ps_driver, 0);
    // The 32 bytes from offset 70 are cleared first, so a shorter name leaves no tail of the old
    // one.
    driver.fill(70, 32, 0);
    driver.put_zstring(70, form_name(chosen.paper));
    return true;
}

// The drop list is shown only when there is more than the PDF printer; the current printer is
// preselected, else the first.
bool choose_printer(Ui& ui, const PrintContext& context, PrintSetup& setup, int x, int y, int width) {
    std::vector<std::string> names = printer_list(context);
    int chosen = 0;
    if (names.size() > 1) {
        const std::string current = printer_name(setup);
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == current) chosen = static_cast<int>(i);
        show_drop_list(ui, names, x, y, width, 0, static_cast<int>(names.size()), chosen);
        if (chosen < 0 || chosen >= static_cast<int>(names.size())) return false;
    }
    const std::string& name = names[static_cast<size_t>(chosen)];
    ByteBuffer driver;
    default_driver_settings(name, driver);
    // The bytes of driver settings stored in the block; 0 or less means none are stored.
    const int32_t stored = ps_get(setup, ps_total) - ps_driver;
    if (name == printer_name(setup) && stored > 0) {
        // Stored settings of the same printer overwrite the defaults, at most driver_settings_size
        // bytes of them.
        buffer_copy(setup.block, ps_driver, driver, 0, std::min<int32_t>(stored, driver_settings_size));
    } else {
        // A new printer starts on Letter in the layout's own orientation.
        driver.put_word(ps_driver_orientation - ps_driver, setup.block.byte_at(ps_orientation) == 2 ? 2 : 1);
    }
    // Cancelling the paper dialog leaves the setup unchanged.
    if (!paper_dialog(ui, name, driver)) return false;
    store_printer(setup, name, driver);
    // Keeps the layout's orientation byte in step with the driver's.
    setup.block.put_byte(ps_orientation, driver.word_at(ps_driver_orientation - ps_driver));
    return true;
}

// Shell sort with gaps count/2, count/4, ... down to 1; for 10 families that is 5, 2, 1. Each gap
// is repeated until a pass moves nothing, so the gap-1 pass leaves the list fully sorted. Keys
// move with their families, and equal keys may change order.
void sort_font_families(std::vector<FontFamily>& families) {
    const size_t count = families.size();
    std::vector<std::string> keys;
    for (const FontFamily& family : families) keys.push_back(text_sort_key(family.name));
    for (size_t gap = count / 2; gap > 0; gap /= 2) {
        for (bool moved = true; moved;) {
            moved = false;
            for (size_t i = gap; i < count; ++i)
                if (keys[i - gap] > keys[i]) {
                    std::swap(families[i - gap], families[i]);
                    std::swap(keys[i - gap], keys[i]);
                    moved = true;
                }
        }
    }
}

bool choose_font(Ui& ui, PrintSetup& setup, int x, int y, int width) {
    std::vector<FontFamily> families = scalable_font_families(500, ps_face_room - 1);
    sort_font_families(families);
    // Checked after sorting; an empty list just returns false.
    if (families.empty()) return false;
    std::vector<std::string> names;
    const std::string current = face_name(setup);
    int chosen = 0;
    for (const FontFamily& f : families) {
        if (f.name == current) chosen = static_cast<int>(names.size());
        names.push_back(f.name);
    }
    show_drop_list(ui, names, x, y, width, 0, static_cast<int>(names.size()), chosen);
    if (chosen < 0 || chosen >= static_cast<int>(names.size())) return false;
    const FontFamily& f = families[static_cast<size_t>(chosen)];
    // A LOGFONT as the font list reports it: no size, weight or style;
    // Western character set, outline precision, pitch and family.
    setup.block.fill(ps_font, 60, 0);
    setup.block.put_byte(ps_font + 24, 3);  // stroke precision
    setup.block.put_byte(ps_font + 25, 2);  // stroke clipping
    setup.block.put_byte(ps_font + 26, 1);  // draft quality
    // Pitch in the low nibble, family in the high: 0x31 fixed pitch, modern; 0x12 variable pitch,
    // roman; 0x22 variable pitch, swiss.
    setup.block.put_byte(ps_font + 27, f.fixed_pitch ? 0x31 : f.serif ? 0x12 : 0x22);
    set_face_name(setup, f.name);
    return true;
}

// Twenty rows, "6 Point" to "25 Point", where row = size - 6. A stored size out of range
// preselects 6 or 25, and a stored 12 preselects row 6.
bool choose_font_size(Ui& ui, PrintSetup& setup, int x, int y, int width) {
    std::vector<std::string> sizes;
    for (int size = 6; size <= 25; ++size) sizes.push_back(std::to_string(size) + " Point");
    int chosen = std::clamp(ps_get(setup, ps_font_size) - 6, 0, 19);
    show_drop_list(ui, sizes, x, y, width, 0, 20, chosen);
    if (chosen < 0 || chosen > 19) return false;
    ps_set(setup, ps_font_size, chosen + 6);
    return true;
}

// Only the face comes from the setup; the height and weight are the caller's, and the other fields
// keep their defaults.
FontRequest print_font(const PrintSetup& setup, int height, int weight) {
    FontRequest font;
    font.face = face_name(setup);
    font.height = height;
    font.weight = weight;
    return font;
}

}  // namespace qf
