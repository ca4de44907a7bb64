// The vehicle log's data: vehicles with their maintenance and fuel entries in
// one record set, the file "vehicle11.dat" as an exact image of that set, the
// index of the vehicles and of the selected vehicle's listed entries, and the
// statistics worked out in the same walk.
//
// Record layout (little-endian, offsets from the record's first byte):
//   0  u32  record length            4  "QLRK"
//   8  u8   kind: 1 vehicle, 2 maintenance, 3 fuel, 0 dead
//   9  u8   flags: bit 0 = matched the last search
//   10 2    reserved (0)
//   12 u32  vehicle id (an entry: its vehicle's id)
//   16 u32  entry id (0 for a vehicle)
//   20 u16  year (a vehicle's model year, an entry's date)
//   22 u8   month (0 for a vehicle)   23 u8  day (0 for a vehicle)
//   24 i32  odometer start, hundredths of a km (fuel)
//   28 i32  odometer, hundredths of a km (maintenance; fuel: at the fill-up)
//   32 i32  volume, millilitres (fuel)
//   36 i32  cost, thousandths of the currency unit
//   40 i32  economy, ten-thousandths of a km per litre (fuel)
//   44 i32  photo size in bytes (vehicle; 0 = no photo)
//   48 4    reserved (0)
//   52      vehicle: manufacturer, model, VIN, license, each ended by a zero
//           byte, then the photo (a whole BMP file image); maintenance: the
//           description and its zero byte; fuel: nothing (length 52)
// The file is the records back to back: no header, no padding, no trailer.
// Texts are UTF-8 in memory; the file holds them in Windows-1252 while they
// all fit it, else in UTF-8 behind a marker record (shell/file_texts.h).
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "shell/byte_buffer.h"
#include "shell/file_texts.h"
#include "shell/records.h"

namespace qf {

constexpr int32_t log_kind_at = 8;
constexpr int32_t log_flags_at = 9;
constexpr int32_t log_vehicle_id_at = 12;
constexpr int32_t log_entry_id_at = 16;
constexpr int32_t log_year_at = 20;
constexpr int32_t log_month_at = 22;
constexpr int32_t log_day_at = 23;
constexpr int32_t log_odometer_start_at = 24;
constexpr int32_t log_odometer_at = 28;
constexpr int32_t log_volume_at = 32;
constexpr int32_t log_cost_at = 36;
constexpr int32_t log_economy_at = 40;
constexpr int32_t log_photo_size_at = 44;
constexpr int32_t log_texts_at = 52;
constexpr int32_t log_fuel_length = 52;
constexpr int32_t log_scratch_size = 4096;

enum LogKind : int32_t { kind_dead = 0, kind_vehicle = 1, kind_maintenance = 2, kind_fuel = 3 };
constexpr int32_t flag_search_hit = 1;

enum DisplayFilter : int32_t {
    filter_all = 0,
    filter_fuel = 1,
    filter_maintenance = 2,
    filter_search = 3,
};
// The names the filter drop list shows, in DisplayFilter order.
inline const char* const display_filter_names[] = {"All Records", "Fuel Records", "Maintenance Records",
                                                   "Search Results"};

// A calendar date; packed as a date key the dates compare as integers.
struct CalendarDate {
    int year = 0, month = 0, day = 0;
};
// Kept in 64 bits: a damaged record's year can reach 65535.
constexpr int64_t date_key(int year, int month, int day) {
    return static_cast<int64_t>(year) * 65536 + month * 256 + day;
}
// Today with the month stepped back three times (January to December of the
// year before), the day kept even when that month has no such day.
int64_t three_months_back_key(const CalendarDate& today);
// Today's local date.
CalendarDate local_today();

struct VehicleStats {
    int64_t maintenance_total = 0;  // sums of 32-bit amounts, kept wide
    int64_t fuel_total = 0;
    int32_t best_economy = 0;
    int32_t worst_economy = 0;
    int32_t three_month_economy = 0;
};

struct VehicleLog {
    std::string file;            // full path of vehicle11.dat
    RecordSet records;           // records.data and records.used
    RecordIndex vehicles;        // every vehicle record, in buffer order
    RecordIndex entries;         // the selected vehicle's entries that pass the filter
    int32_t current_vehicle = 0; // position in vehicles of the vehicle shown
    int32_t current_entry = 0;   // position in entries of the highlighted entry
    int32_t top = 0;             // position in entries of the first visible row
    int32_t filter = filter_all;
    ByteBuffer marks;            // one byte per listed entry: 1 ticked
    int32_t marked_count = 0;
    std::string search_text;     // the last search, trimmed and lower-cased
    VehicleStats stats;
    ByteBuffer photo;            // a photo carried into a rebuilt vehicle record
    ByteBuffer scratch;          // the record being assembled
    // Set when the file exists but could not be read: nothing is written over
    // it, so a passing disk or permission problem cannot cost the whole log.
    bool file_unreadable = false;
    // Why writes are refused when that is not the plain unreadable case (a
    // damaged file of which no copy could be kept).
    std::string write_refusal;
    // The date the statistics and new entries take as today; year 0 means the
    // real local date (tests fix it).
    CalendarDate today_override;

    int32_t used() const { return records.used; }
    int32_t vehicle_count() const { return vehicles.count; }
    int32_t entry_count() const { return entries.count; }
};

CalendarDate today_of(const VehicleLog& log);

// One record as read from the set. Texts are read only inside the record.
struct LogRecord {
    int32_t offset = 0, length = 0;
    int32_t kind = 0, flags = 0;
    int32_t vehicle_id = 0, entry_id = 0;
    int32_t year = 0, month = 0, day = 0;
    int32_t odometer_start = 0, odometer = 0, volume = 0, cost = 0, economy = 0;
    int32_t photo_size = 0;
    // Vehicle: manufacturer, model, VIN, license. Maintenance: description in [0].
    std::array<std::string, 4> texts;
    int32_t texts_end = log_texts_at;  // record offset just after the last text's zero byte
    // The stored photo when it fits its record: [photo_at, photo_at + photo_size).
    bool photo_fits = false;
    int32_t photo_at = 0;

    const std::string& manufacturer() const { return texts[0]; }
    const std::string& model() const { return texts[1]; }
    const std::string& vin() const { return texts[2]; }
    const std::string& license() const { return texts[3]; }
    const std::string& description() const { return texts[0]; }
};

// ---- the file ---------------------------------------------------------------

// Replaces the set by the file's bytes and indexes the vehicles (no entries
// listed). A missing file is an empty log. False with a sentence in `error`
// when the file exists but cannot be read; the log is then empty and refuses
// to write the file. A damaged file (bytes that are no whole record) loads
// what can be read and returns true with a message for the user in `error`:
// its original bytes were kept beside it first, or, when that failed, the
// log refuses writes.
bool load_vehicle_log(VehicleLog& log, std::string& error);
// Writes the whole set unchanged (`used` bytes) as the file.
// Where vehicle records keep their texts (a vehicle its four, a maintenance
// entry its description), and the marker of a UTF-8 file: 52 zero bytes of
// header (kind 0, ids 0, no photo) after the length and "QLRK", then "UTF-8"
// and four zero bytes (the four texts of a vehicle, all but the first empty).
const RecordTextLayout& vehicle_text_layout();
// Writes `records` as the file (Windows-1252 while its texts fit it).
bool save_vehicle_records(const VehicleLog& log, const RecordSet& records, std::string& error);
bool save_vehicle_log(VehicleLog& log, std::string& error);
// The sentence given when the log refuses to overwrite an unreadable file.
std::string unreadable_log_sentence(const VehicleLog& log);

// ---- the indexes ---------------------------------------------------------------

// Rebuilds vehicles, entries and stats for that vehicle id under the filter
// in one walk; current_vehicle, current_entry, top and marks stay.
void select_vehicle(VehicleLog& log, int32_t vehicle_id, const WalkPoll& poll = {});
// Empties the entry list (no vehicle is selected).
void clear_entries(VehicleLog& log);
// current_vehicle = the first position whose vehicle has that id (0 when
// none); an id of 0 or below changes nothing.
void find_vehicle_position(VehicleLog& log, int32_t vehicle_id);
// current_entry = the first listed position with that entry id (0 when
// none); an id of 0 or below changes nothing. The caller scrolls.
void find_entry_position(VehicleLog& log, int32_t entry_id);
// The id of the vehicle at current_vehicle, 0 when there is none.
int32_t current_vehicle_id(const VehicleLog& log);
// 1, then 2 above every vehicle id reached (ids made so are odd).
int32_t new_vehicle_id(const VehicleLog& log);
// 1, then 1 above every listed entry id reached.
int32_t new_entry_id(const VehicleLog& log);

// ---- one record ------------------------------------------------------------------

// Reads the whole, signed record at `offset`; false when there is none.
bool read_log_record(const VehicleLog& log, int32_t offset, LogRecord& record);
bool read_vehicle(const VehicleLog& log, int32_t position, LogRecord& record);
bool read_entry(const VehicleLog& log, int32_t position, LogRecord& record);
// "year manufacturer model" joined by single blanks.
std::string vehicle_name(const LogRecord& vehicle);

// ---- assembling and changing ---------------------------------------------------------

// Clears the scratch area (log_scratch_size bytes, or `length` when larger)
// and writes the fixed fields of a record; texts and length follow.
void assemble_record(VehicleLog& log, const LogRecord& fields, int32_t length = log_scratch_size);
// Writes the texts from +52, each ended by a zero byte, then the photo bytes
// when there are any (photo size at +44), and the record length. Returns it.
int32_t finish_record(VehicleLog& log, const std::array<std::string, 4>& texts, int text_count,
                      const ByteBuffer& photo);
// Appends the scratch record; false when the set could not grow.
bool append_scratch(VehicleLog& log);
void mark_dead(VehicleLog& log, int32_t offset);

}  // namespace qf
