/*
 * Loads the vehicle log file into one record set, walks that set to index every vehicle and the
 * selected vehicle's filtered entries while working out statistics, reads single records into
 * LogRecord, and builds new records in a scratch buffer. All of this shares records.data with
 * records.used, the two RecordIndex offset lists, stats and scratch. load_vehicle_log resets the
 * log, reads the file, settles damage and then calls select_vehicle, which rebuilds both indexes.
 * A new record needs assemble_record, then finish_record, then append_scratch: the later steps
 * rely on the zero fill and fixed fields the first one writes.
 */
#include "vehicles/vehicle_log.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "platform/unicode_text.h"
#include "shell/data_files.h"
#include "shell/files.h"

namespace qf {

namespace {

// Clamps used into [0, data.size()], so a negative or oversized count never lets a read leave the
// buffer; used 100 over 80 bytes gives 80.
int32_t usable_used(const RecordSet& records) {
    return std::clamp<int32_t>(records.used, 0, static_cast<int32_t>(records.data.size()));
}

// Length of a whole, signed record at `offset`, else 0.
int32_t record_length_at(const RecordSet& records, int32_t offset) {
    const int32_t used = usable_used(records);
    // The fixed header is log_texts_at (52) bytes; the sum is taken in 64 bits so an offset near
    // INT32_MAX cannot wrap.
    if (offset < 0 || static_cast<int64_t>(offset) + log_texts_at > used) return 0;
    if (records.data.dword_at(static_cast<int64_t>(offset) + 4) != record_signature) return 0;
    const int32_t length = records.data.dword_at(offset);
    // The stored length must cover the header and end inside used: offset 100, length 60 and used
    // 150 gives 160 > 150, so 0.
    if (length < log_texts_at || static_cast<int64_t>(offset) + length > used) return 0;
    return length;
}

// filter_all and any value outside the three named filters let every entry pass.
bool passes(int32_t filter, int32_t kind, int32_t flags) {
    switch (filter) {
    case filter_fuel: return kind == kind_fuel;
    case filter_maintenance: return kind == kind_maintenance;
    case filter_search: return (flags & flag_search_hit) != 0;
    default: return true;
    }
}

// The running statistics of one walk; totals are kept wide so no sum of
// stored amounts can overflow.
struct StatsWalk {
    // A best or worst economy of 0 means no positive economy has been seen yet.
    int64_t maintenance = 0, fuel = 0, sum = 0;
    int32_t best = 0, worst = 0, n = 0;
    int64_t cut_off = 0;

    // Maintenance costs only feed the maintenance total; every other kind counts as fuel. An
    // economy of 0 or below is left out of best, worst and the average, and the first positive one
    // seeds both best and worst.
    void add(int32_t kind, int32_t cost, int32_t economy, int64_t key) {
        if (kind == kind_maintenance) {
            maintenance += cost;
            return;
        }
        fuel += cost;
        const int32_t e = economy;
        if (best == 0 && e > 0) {
            best = worst = e;
        } else if (e > 0 && e > best) {
            best = e;
        } else if (e > 0 && e < worst) {
            worst = e;
        }
        // Only fills dated on or after cut_off enter the three-month average.
        if (key >= cut_off && e > 0) {
            sum += e;
            ++n;
        }
    }
    VehicleStats finish() const {
        VehicleStats s;
        s.maintenance_total = maintenance;
        s.fuel_total = fuel;
        s.best_economy = best;
        s.worst_economy = worst;
        // Rounds to the nearest integer under the current rounding mode; by default a sum of 25
        // over 2 fills (12.5) gives 12.
        s.three_month_economy = n == 0 ? 0 : static_cast<int32_t>(std::nearbyint(static_cast<double>(sum) / n));
        return s;
    }
};

// When the slot would lie outside the offsets buffer the offset is dropped and count does not
// grow, so the buffer's size caps the index.
void push_offset(RecordIndex& index, int32_t offset) {
    const int64_t slot = 4 * static_cast<int64_t>(index.count);
    if (!index.offsets.holds(slot, 4)) return;
    index.offsets.put_dword(slot, offset);
    ++index.count;
}

// Trims the buffer to count dwords, or frees it when nothing was indexed.
void shrink_index(RecordIndex& index) {
    if (index.count == 0) buffer_free(index.offsets);
    else buffer_resize(4 * static_cast<int64_t>(index.count), index.offsets);
}

}  // namespace

// ---- dates ------------------------------------------------------------------------

int64_t three_months_back_key(const CalendarDate& today) {
    // Steps the month back one at a time: month 2 goes to 1, then 12 with the year lowered, then
    // 11.
    int year = today.year, month = today.month;
    for (int step = 0; step < 3; ++step) {
        if (--month < 1) {
            month = 12;
            --year;
        }
    }
    return date_key(year, month, today.day);
}

CalendarDate local_today() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

CalendarDate today_of(const VehicleLog& log) {
    // A nonzero override year replaces the real local date.
    return log.today_override.year != 0 ? log.today_override : local_today();
}

// ---- the file ---------------------------------------------------------------

std::string unreadable_log_sentence(const VehicleLog& log) {
    // A stored refusal sentence, set by settle_damage, takes precedence over the generic
    // unreadable sentence.
    if (!log.write_refusal.empty()) return log.write_refusal;
    return file_name_of(log.file) +
           " could not be read, so it is left as it is. Changes to the vehicle log cannot be saved "
           "until it can be read.";
}

namespace {

// A damaged file is kept as it was before anything can rewrite it; when no
// copy can be made the log refuses to write, so nothing more is lost.
void settle_damage(VehicleLog& log, const ByteBuffer& file_bytes, const std::string& problem, std::string& error) {
    std::string copy, copy_error;
    // When a copy of the damaged bytes is kept, writes stay allowed and `error` tells the user
    // where the copy is.
    if (keep_damaged_copy(log.file, file_bytes, file_bytes.size(), copy, copy_error)) {
        error = damaged_file_message(log.file, problem, "The vehicles and entries that could be read are listed.",
                                     copy);
        return;
    }
    // Without a copy the log refuses later saves; the sentence is kept so save_vehicle_log can
    // repeat it.
    log.file_unreadable = true;
    log.write_refusal = file_name_of(log.file) + " is damaged: " + problem + ". " + copy_error +
                        " So that nothing more is lost, changes to the vehicle log cannot be saved.";
    error = log.write_refusal;
}

}  // namespace

bool load_vehicle_log(VehicleLog& log, std::string& error) {
    // Every field is reset first, so an unreadable file leaves an empty log with no earlier
    // refusal.
    buffer_free(log.records.data);
    log.records.used = 0;
    log.file_unreadable = false;
    log.write_refusal.clear();
    error.clear();
    std::string reason;
    // The set counts bytes in 32 bits; a larger file would be read cut short.
    const DataFileState state = read_data_file(log.file, log.records.data, reason, INT32_MAX);
    // The record set stays empty; only this state makes the call return false.
    if (state == DataFileState::unreadable) {
        log.file_unreadable = true;
        error = unreadable_file_message(log.file, reason,
                                        "changes to the vehicle log cannot be saved until it can be read.");
    } else {
        // The whole buffer counts as used before take_file_texts works on it.
        log.records.used = log.records.data.empty() ? 0 : static_cast<int32_t>(log.records.data.size());
        const LoadedTexts loaded = take_file_texts(
            log.records, vehicle_text_layout(),
            "part of it is not vehicle records (it may have been cut short or overwritten)");
        // Texts too long to take are treated as unreadable, which blocks saving, yet the call
        // still returns true.
        if (loaded.too_large) {
            log.file_unreadable = true;
            error = unreadable_file_message(log.file, texts_too_long_reason,
                                            "changes to the vehicle log cannot be saved until it can be read.");
        } else if (!loaded.damage.empty()) {
            settle_damage(log, loaded.file_bytes(log.records), loaded.damage, error);
        }
    }
    buffer_free(log.entries.offsets);
    log.entries.count = 0;
    // Rebuilds the vehicle index, the entry index for vehicle id 0 and the statistics, even when
    // nothing was read.
    select_vehicle(log, 0);
    return state != DataFileState::unreadable;
}

bool save_vehicle_log(VehicleLog& log, std::string& error) {
    // Refuses before anything is written, so an unreadable or uncopied damaged file is never
    // overwritten.
    if (log.file_unreadable) {
        error = unreadable_log_sentence(log);
        return false;
    }
    return save_vehicle_records(log, log.records, error);
}

bool save_vehicle_records(const VehicleLog& log, const RecordSet& records, std::string& error) {
    return save_record_file(log.file, records, vehicle_text_layout(), error);
}

const RecordTextLayout& vehicle_text_layout() {
    // Built once on first use. Texts start at +52: four for a vehicle, one for a maintenance
    // entry, none for any other kind.
    static const RecordTextLayout layout{
        log_texts_at,
        [](const ByteBuffer& data, int32_t offset, int32_t) {
            const int32_t kind = data.byte_at(static_cast<int64_t>(offset) + log_kind_at);
            if (kind == kind_vehicle) return TextSpan{log_texts_at, 4};
            if (kind == kind_maintenance) return TextSpan{log_texts_at, 1};
            return TextSpan{};
        },
        make_marker_record(std::string(log_texts_at, '\0'), 4)};
    return layout;
}

// ---- the indexes ---------------------------------------------------------------

void select_vehicle(VehicleLog& log, int32_t vehicle_id, const WalkPoll& poll) {
    StatsWalk stats;
    // Statistics count fills from three months before today_of(log).
    stats.cut_off = three_months_back_key(today_of(log));
    const int32_t used = usable_used(log.records);
    for (RecordIndex* index : {&log.vehicles, &log.entries}) {
        buffer_free(index->offsets);
        index->count = 0;
        // Every record takes at least 52 bytes and 4 in an index.
        buffer_create(used / 13 + 4, index->offsets);
    }
    const ByteBuffer& data = log.records.data;
    scan_records(
        log.records, log_texts_at,
        [&](int32_t offset, int32_t) {
            const int32_t kind = data.byte_at(offset + log_kind_at);
            // Vehicles are indexed whatever the id and filter.
            if (kind == kind_vehicle) {
                push_offset(log.vehicles, offset);
                return;
            }
            if (kind != kind_maintenance && kind != kind_fuel) return;
            // Only entries of the chosen vehicle that pass the filter are listed and counted, so
            // the filter also shapes the totals: under filter_fuel the maintenance total stays 0.
            if (data.dword_at(offset + log_vehicle_id_at) != vehicle_id) return;
            if (!passes(log.filter, kind, data.byte_at(offset + log_flags_at))) return;
            push_offset(log.entries, offset);
            // The entry's own date, packed so it compares with cut_off.
            const int64_t key = date_key(data.word_at(offset + log_year_at), data.byte_at(offset + log_month_at),
                                         data.byte_at(offset + log_day_at));
            stats.add(kind, data.dword_at(offset + log_cost_at), data.dword_at(offset + log_economy_at), key);
        },
        poll);
    shrink_index(log.vehicles);
    shrink_index(log.entries);
    log.stats = stats.finish();
}

void clear_entries(VehicleLog& log) {
    buffer_free(log.entries.offsets);
    log.entries.count = 0;
    // Statistics go back to zero together with the list.
    log.stats = VehicleStats{};
}

namespace {

// The dword at `field_at` of the record at position i of the index.
int32_t field_of(const VehicleLog& log, const RecordIndex& index, int32_t i, int32_t field_at) {
    return log.records.data.dword_at(static_cast<int64_t>(index.at(i)) + field_at);
}

// The first position whose record holds `value` at `field_at`, else 0.
int32_t first_position_with(const VehicleLog& log, const RecordIndex& index, int32_t field_at, int32_t value) {
    for (int32_t i = 0; i < index.count; ++i)
        if (field_of(log, index, i, field_at) == value) return i;
    // A miss also yields 0, which cannot be told apart from a match at position 0.
    return 0;
}

// Start with 1; whenever a listed id reaches the candidate, the candidate
// becomes that id + step. Ids are unsigned in the file; unsigned arithmetic
// keeps a foreign maximum from overflowing.
int32_t id_above(const VehicleLog& log, const RecordIndex& index, int32_t field_at, uint32_t step) {
    // Order matters: with step 1, ids 2 then 4 give 3 then 5, while 4 then 2 give 5 and stay
    // there.
    uint32_t candidate = 1;
    for (int32_t i = 0; i < index.count; ++i) {
        // A stored negative value reads as a large unsigned id.
        const auto id = static_cast<uint32_t>(field_of(log, index, i, field_at));
        if (id >= candidate) candidate = id + step;
    }
    return static_cast<int32_t>(candidate);
}

}  // namespace

void find_vehicle_position(VehicleLog& log, int32_t vehicle_id) {
    // An id of 0 or below leaves current_vehicle as it was.
    if (vehicle_id > 0) log.current_vehicle = first_position_with(log, log.vehicles, log_vehicle_id_at, vehicle_id);
}

void find_entry_position(VehicleLog& log, int32_t entry_id) {
    if (entry_id > 0) log.current_entry = first_position_with(log, log.entries, log_entry_id_at, entry_id);
}

int32_t current_vehicle_id(const VehicleLog& log) {
    // An out-of-range position yields 0 rather than reading past the index.
    if (log.current_vehicle < 0 || log.current_vehicle >= log.vehicles.count) return 0;
    return field_of(log, log.vehicles, log.current_vehicle, log_vehicle_id_at);
}

// Starting at 1 with step 2, every id made this way is odd.
int32_t new_vehicle_id(const VehicleLog& log) { return id_above(log, log.vehicles, log_vehicle_id_at, 2); }

// Only the listed entries are compared, that is, the current vehicle's entries under the current
// filter.
int32_t new_entry_id(const VehicleLog& log) { return id_above(log, log.entries, log_entry_id_at, 1); }

// ---- one record ------------------------------------------------------------------

bool read_log_record(const VehicleLog& log, int32_t offset, LogRecord& r) {
    const int32_t length = record_length_at(log.records, offset);
    if (length == 0) return false;
    const ByteBuffer& d = log.records.data;
    // Resets the output so texts or photo fields from an earlier read cannot linger.
    r = LogRecord{};
    r.offset = offset;
    r.length = length;
    r.kind = d.byte_at(offset + log_kind_at);
    r.flags = d.byte_at(offset + log_flags_at);
    r.vehicle_id = d.dword_at(offset + log_vehicle_id_at);
    r.entry_id = d.dword_at(offset + log_entry_id_at);
    r.year = d.word_at(offset + log_year_at);
    r.month = d.byte_at(offset + log_month_at);
    r.day = d.byte_at(offset + log_day_at);
    r.odometer_start = d.dword_at(offset + log_odometer_start_at);
    r.odometer = d.dword_at(offset + log_odometer_at);
    r.volume = d.dword_at(offset + log_volume_at);
    r.cost = d.dword_at(offset + log_cost_at);
    r.economy = d.dword_at(offset + log_economy_at);
    r.photo_size = d.dword_at(offset + log_photo_size_at);
    const int text_count = r.kind == kind_vehicle ? 4 : r.kind == kind_maintenance ? 1 : 0;
    const char* bytes = reinterpret_cast<const char*>(d.data()) + offset;
    int32_t position = log_texts_at;
    for (int i = 0; i < text_count; ++i) {
        // Running out of bytes sets position past the record's end, so the photo test below fails.
        if (position >= length) {
            position = length + 1;
            break;
        }
        const char* start = bytes + position;
        const auto rest = static_cast<size_t>(length - position);
        // The zero byte is searched only inside the record; a text without one takes the rest, and
        // position ends at length + 1.
        const void* zero = std::memchr(start, 0, rest);
        const size_t text_length = zero ? static_cast<size_t>(static_cast<const char*>(zero) - start) : rest;
        r.texts[static_cast<size_t>(i)].assign(start, text_length);
        position += static_cast<int32_t>(text_length) + 1;
    }
    r.texts_end = position;
    // The photo must fit between the end of the texts and the end of the record, and it is taken
    // from the record's tail.
    if (r.kind == kind_vehicle && r.photo_size > 0 && r.photo_size <= length - position) {
        r.photo_fits = true;
        r.photo_at = length - r.photo_size;
    }
    return true;
}

bool read_vehicle(const VehicleLog& log, int32_t position, LogRecord& record) {
    if (position < 0 || position >= log.vehicles.count) return false;
    return read_log_record(log, log.vehicles.at(position), record);
}

bool read_entry(const VehicleLog& log, int32_t position, LogRecord& record) {
    if (position < 0 || position >= log.entries.count) return false;
    return read_log_record(log, log.entries.at(position), record);
}

std::string vehicle_name(const LogRecord& vehicle) {
    return std::to_string(vehicle.year) + " " + vehicle.manufacturer() + " " + vehicle.model();
}

// ---- assembling and changing ---------------------------------------------------------

void assemble_record(VehicleLog& log, const LogRecord& f, int32_t length) {
    // Scratch is at least log_scratch_size bytes and is reallocated only when the size must
    // change.
    const int32_t size = std::max(length, log_scratch_size);
    if (log.scratch.size() != static_cast<uint32_t>(size)) {
        buffer_free(log.scratch);
        buffer_create(size, log.scratch);
    }
    ByteBuffer& s = log.scratch;
    // The zero fill makes the reserved fields zero and ends each text that finish_record writes
    // later.
    buffer_fill(s, 0, size, 0);
    s.put_dword(4, record_signature);
    s.put_byte(log_kind_at, f.kind);
    s.put_byte(log_flags_at, f.flags);
    s.put_dword(log_vehicle_id_at, f.vehicle_id);
    s.put_dword(log_entry_id_at, f.entry_id);
    s.put_word(log_year_at, f.year);
    s.put_byte(log_month_at, f.month);
    s.put_byte(log_day_at, f.day);
    s.put_dword(log_odometer_start_at, f.odometer_start);
    s.put_dword(log_odometer_at, f.odometer);
    s.put_dword(log_volume_at, f.volume);
    s.put_dword(log_cost_at, f.cost);
    s.put_dword(log_economy_at, f.economy);
    // A provisional length of 52, which is a whole fuel record; finish_record overwrites it.
    s.put_dword(0, log_texts_at);
}

int32_t finish_record(VehicleLog& log, const std::array<std::string, 4>& texts, int text_count,
                      const ByteBuffer& photo) {
    ByteBuffer& s = log.scratch;
    int32_t position = log_texts_at;
    for (int i = 0; i < text_count; ++i) {
        // Texts come from dialog fields: at most 81 characters, no zero byte.
        std::string text = texts[static_cast<size_t>(i)];
        // Cut with kept_chars at 81, then at any zero byte; the ending zero comes from
        // assemble_record's fill.
        text.resize(kept_chars(text, 81));
        text = text.substr(0, text.find('\0'));
        s.put_bytes(position, text.data(), static_cast<int64_t>(text.size()));
        position += static_cast<int32_t>(text.size()) + 1;
    }
    const int64_t photo_size = photo.empty() ? 0 : photo.size();
    if (photo_size > 0) {
        // Grows scratch when the photo does not fit; the check below repeats in case growing
        // failed, and the photo is then left out with its size still 0.
        if (static_cast<int64_t>(s.size()) < position + photo_size) buffer_resize(position + photo_size, s);
        if (static_cast<int64_t>(s.size()) >= position + photo_size) {
            buffer_fill(s, position, photo_size, 0);
            buffer_copy(photo, 0, s, position, photo_size);
            s.put_dword(log_photo_size_at, static_cast<int32_t>(photo_size));
            position += static_cast<int32_t>(photo_size);
        }
    }
    // The final length goes into the first dword, where append_scratch reads it.
    s.put_dword(0, position);
    return position;
}

bool append_scratch(VehicleLog& log) {
    const int32_t length = log.scratch.dword_at(0);
    // Rejects scratch without the signature that assemble_record writes, or with a length below
    // the 52-byte header.
    if (length < log_texts_at || log.scratch.dword_at(4) != record_signature) return false;
    return append_record(log.records, log.scratch, length);
}

void mark_dead(VehicleLog& log, int32_t offset) {
    // Only a whole, signed record is changed; its bytes stay in place, and select_vehicle skips
    // the dead kind from then on.
    if (record_length_at(log.records, offset) > 0) log.records.data.put_byte(offset + log_kind_at, kind_dead);
}

}  // namespace qf
