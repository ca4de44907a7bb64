#include "addresses/address_search.h"

#include <algorithm>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/unicode_text.h"
#include "shell/byte_scan.h"
#include "shell/data_files.h"
#include "shell/texts.h"

namespace qf {

namespace {

int32_t new_selection(SearchMode mode, int32_t selected, bool matches) {
    switch (mode) {
        case SearchMode::ok: return matches ? 1 : 0;
        case SearchMode::narrow: return selected != 0 && matches ? 1 : 0;
        case SearchMode::widen: return matches ? 1 : selected;
        case SearchMode::exclude: return matches ? 0 : selected;
        case SearchMode::cancel: break;
    }
    return selected;
}

}  // namespace

// ---- search ---------------------------------------------------------------------

bool search_addresses(AddressBook& book, const std::string& text, SearchMode mode,
                      std::string& error, const WalkPoll& poll) {
    // Field texts hold no zero byte, so a search text cannot either; cutting it
    // there keeps a match from spanning two fields.
    // Both sides are folded: "dvorak" finds "Dvořák", and so does "DVOŘÁK".
    const std::string wanted = fold_to_ascii_upper(std::string_view(text).substr(0, text.find('\0')));
    if (mode == SearchMode::cancel || wanted.empty()) return true;

    // Changes are gathered first and applied only after a complete walk, so a
    // stopped search leaves the selection as it was.
    std::vector<std::pair<int32_t, int32_t>> changes;  // (offset, new selected byte)
    std::string record_text;  // its room serves every record
    StopWatch watch{poll};
    const ByteBuffer& data = book.records.data;
    scan_records(
        book.records, address_texts_at,
        [&](int32_t offset, int32_t length) {
            if (data.byte_at(offset + address_kind_at) != address_kind_live) return;
            const char* bytes = reinterpret_cast<const char*>(data.data()) + offset;
            // The texts with the zero bytes between them, which the fold keeps.
            fold_to_ascii_upper_into(
                std::string_view(bytes + address_texts_at, static_cast<size_t>(length - address_texts_at)),
                record_text);
            const bool matches = record_text.find(wanted) != std::string::npos;
            const int32_t selected = data.byte_at(offset + address_selected_at);
            const int32_t updated = new_selection(mode, selected, matches);
            if (updated != selected) changes.emplace_back(offset, updated);
        },
        watch.wrapped());
    if (watch.stopped) {
        error.clear();
        return false;
    }
    for (const auto& [offset, selected] : changes)
        book.records.data.put_byte(offset + address_selected_at, selected);
    if (!changes.empty()) mark_address_change(book);
    book.selected_only = 1;
    index_addresses(book, poll);
    book.top = 0;
    book.current = 0;
    return save_addresses(book, error);
}

// ---- sort -------------------------------------------------------------------------

namespace {

// The three ways a name-order key is put together (see address_sort_key),
// chosen by which texts are there.
enum class KeyForm { last_first_company, first_only, company_only };

// The text without its leading and trailing spaces (trim_blanks_in_place
// with its blanks as they are by default), for a key built for every record
// of a sort.
void trim_spaces_in_place(std::string& text) {
    size_t end = text.size();
    while (end > 0 && text[end - 1] == ' ') --end;
    size_t begin = 0;
    while (begin < end && text[begin] == ' ') ++begin;
    text.resize(end);
    if (begin > 0) text.erase(0, begin);
}

// The key's shape from the three texts as given, into `key`.
void shape_key(KeyForm form, std::string_view first, std::string_view last, std::string_view company,
               std::string& key) {
    key.clear();
    switch (form) {
    case KeyForm::last_first_company:
        key.append(last).append(1, ' ').append(first).append(1, ' ').append(company);
        trim_spaces_in_place(key);
        break;
    case KeyForm::first_only:
        // A key that starts with the code 0 loses only its trailing spaces.
        key.append(1, '\0').append(1, ' ').append(company).append(1, ' ').append(first);
        trim_spaces_in_place(key);
        break;
    case KeyForm::company_only: key.assign(company); break;
    }
}

}  // namespace

void address_sort_key_into(const AddressBook& book, int32_t offset, std::string& key) {
    key.clear();
    const int32_t length = address_record_length(book.records, offset);
    if (length == 0) return;
    // The key is put together straight from the record's bytes, in a text
    // whose room serves the whole sort.
    std::string_view texts[address_company + 1];
    view_address_texts(book.records, offset, length, texts, address_company + 1);
    const std::string_view first = texts[address_first], last = texts[address_last],
                           company = texts[address_company];
    const KeyForm form = !last.empty()    ? KeyForm::last_first_company
                         : !first.empty() ? KeyForm::first_only
                                          : KeyForm::company_only;
    // The key is ASCII exactly when the texts it is made of are, which its
    // upper case tells on the way.
    shape_key(form, first, last, company, key);
    if (upper_ascii_in_place(key.data(), key.size())) return;
    // The shape of the texts folded, a zero byte, the shape of the texts in
    // upper case: the fold sorts "Müller" among the "MULLER" keys, and the
    // upper case orders the names that fold alike. A sort builds this for
    // every name beyond ASCII, so the texts' room is kept between calls.
    // Names of European letters fold character by character, and then the
    // shape folded is the texts folded put in shape (the ASCII letters of
    // the shape in upper case already fold and upper-case as they are).
    thread_local std::string folded[3], uppers[3], upper;
    if (sort_key_by_character(key, upper)) {
        key.swap(upper);
        return;
    }
    // Else each text on its own; a text of ASCII folds to its upper case,
    // which then serves for both.
    const std::string_view parts[3] = {first, last, company};
    std::string_view upper_views[3];
    for (size_t k = 0; k < 3; ++k) {
        fold_to_ascii_upper_into(parts[k], folded[k]);
        if (ascii_text(parts[k])) {
            upper_views[k] = folded[k];
        } else {
            upper_text_into(parts[k], uppers[k]);
            upper_views[k] = uppers[k];
        }
    }
    shape_key(form, folded[0], folded[1], folded[2], key);
    shape_key(form, upper_views[0], upper_views[1], upper_views[2], upper);
    key.append(1, '\0').append(upper);
}

std::string address_sort_key(const AddressBook& book, int32_t offset) {
    std::string key;
    address_sort_key_into(book, offset, key);
    return key;
}

bool sort_key_less(const std::string& a, const std::string& b) {
    // char_traits<char> compares as unsigned char, so the leading code 0
    // sorts before everything and the letters of other scripts after Z.
    return std::string_view(a) < std::string_view(b);
}

namespace {

// The sort key of every address that is not a dead copy.
std::function<bool(int32_t, std::string&)> live_sort_key(const AddressBook& book) {
    return [&book](int32_t offset, std::string& key) {
        if (book.records.data.byte_at(offset + address_kind_at) == address_kind_dead) return false;
        address_sort_key_into(book, offset, key);
        return true;
    };
}

}  // namespace

bool sort_addresses(AddressBook& book, std::string& error, const WalkPoll& poll) {
    if (book.records.used <= 0 || book.records.data.empty()) return true;
    if (book.file_unreadable) {
        error = unreadable_file_sentence(book);
        return false;
    }
    ByteBuffer image;
    int32_t total = 0;
    // Keys are built once per record rather than per comparison; records of
    // equal key keep their buffer order.
    switch (sorted_record_image(book.records, address_texts_at, live_sort_key(book), image, total, poll)) {
    case SortedImage::done: break;
    case SortedImage::stopped: error.clear(); return false;
    case SortedImage::no_memory: error = "There is not enough memory to rewrite the address book."; return false;
    }
    return replace_address_file(book, image, total, error, poll);
}

bool save_sorted_addresses(AddressBook& book, std::string& error) {
    if (book.records.used <= 0 || book.records.data.empty()) return true;
    if (book.file_unreadable) {
        error = unreadable_file_sentence(book);
        return false;
    }
    std::vector<RecordPlace> order;
    sorted_record_order(book.records, address_texts_at, live_sort_key(book), order);
    SafeSave save;
    if (!begin_data_file_save(save, book.file, error)) return false;
    const auto write = [&](const uint8_t* bytes, int64_t count) { return save.write(bytes, count, error); };
    if (!write_file_records_in_order(book.records, address_text_layout(), order, write) || !save.commit(error))
        return false;
    book.saved_changes = book.changes;
    return true;
}

}  // namespace qf
