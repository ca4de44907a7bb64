/*
 * Converts an old vehicle10.dat log into the record format of vehicle11.dat.
 * convert_vehicle10_records walks the old file's length-prefixed records and takes each one's ids,
 * kind and up to five zero-ended texts. It turns miles, gallons and costs into stored whole
 * numbers and builds vehicle, maintenance and fuel records in a VehicleLog, whose records buffer
 * it returns. convert_vehicle10 does the file work around that: it keeps an existing vehicle11.dat
 * aside under a free name, saves the converted records and renames the old file to a free
 * vehicle10.dax name. It also collects a sentence for the user about each step that did not go
 * plainly.
 */
#include "vehicles/vehicle_convert.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <system_error>

#include "shell/data_files.h"
#include "shell/files.h"
#include "shell/records.h"
#include "shell/units.h"
#include "vehicles/vehicle_log.h"
#include "vehicles/vehicle_text.h"

namespace qf {

namespace {

// An old record starts with its length as a dword and then a signature dword; the vehicle id,
// entry id, kind byte and texts follow at these offsets.
constexpr int32_t old_vehicle_id_at = 8, old_entry_id_at = 12, old_kind_at = 16, old_texts_at = 18;

// Clamping before the cast turns an out-of-range value into INT32_MIN or INT32_MAX, instead of an
// undefined conversion.
int32_t stored(double value) { return static_cast<int32_t>(std::clamp<double>(value, INT32_MIN, INT32_MAX)); }

// Old distances are miles; only their digits count.
int32_t old_distance(const std::string& text) {
    // Miles become kilometres rounded to three places, then are kept in hundredths of a kilometre.
    return stored(round_even(100 * round3(km_per_mile * value_of(digits_of(text)))));
}

// Costs are kept in thousandths: a cost read as 12.34 is stored as 12340.
int32_t old_cost(const std::string& text) { return stored(round_even(1000 * value_of(number_of(text)))); }

int32_t old_volume(const std::string& text) {
    // Gallons become litres rounded to three places, then are kept in thousandths of a litre.
    return stored(round_even(1000 * round3(litres_per_gallon * value_of(number_of(text)))));
}

// The zero-ended texts of an old record; a text without its zero byte ends
// with the record.
std::array<std::string, 5> old_texts(const ByteBuffer& file, int64_t offset, int64_t length) {
    std::array<std::string, 5> texts;
    const char* record = reinterpret_cast<const char*>(file.data()) + offset;
    int64_t position = old_texts_at;
    // Example: with length 22 and bytes 'A','B',0,'C' from offset 18, the first text is "AB", the
    // second is "C" up to the record's end, and the last three stay empty.
    for (std::string& text : texts) {
        if (position >= length) break;
        const auto rest = static_cast<size_t>(length - position);
        const void* zero = std::memchr(record + position, 0, rest);
        const size_t n = zero ? static_cast<size_t>(static_cast<const char*>(zero) - (record + position)) : rest;
        text.assign(record + position, n);
        // The +1 steps over the zero byte; after a text cut off by the record's end, position
        // passes length and the loop stops.
        position += static_cast<int64_t>(n) + 1;
    }
    return texts;
}

void put_date(LogRecord& r, const std::string& text) {
    const TypedDate date = read_date_field(text);
    // Each part is clamped to the range of its field.
    r.year = std::clamp(date.year, 0, 65535);
    r.month = std::clamp(date.month, 0, 255);
    r.day = std::clamp(date.day, 0, 255);
}

// Without a slash, rfind gives npos, and npos + 1 wraps to 0, so the whole path comes back.
std::string name_of(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// `path` when nothing is there yet, else the first of path.1, path.2, ...
std::string free_name(const std::string& path) {
    // The folder test keeps a folder of that name from counting as free; if path and path.1 both
    // exist, path.2 is returned.
    if (!file_exists(path) && !folder_exists(path + "/")) return path;
    for (int n = 1;; ++n) {
        const std::string candidate = path + "." + std::to_string(n);
        if (!file_exists(candidate) && !folder_exists(candidate + "/")) return candidate;
    }
}

bool copy_file(const std::string& from, const std::string& to, std::string& error) {
    ByteBuffer bytes;
    if (!load_file(from, bytes)) {
        error = "Could not read " + name_of(from) + ".";
        return false;
    }
    // The copy goes through the atomic save, and an empty file is written with length 0.
    return save_file_atomic(to, bytes, bytes.empty() ? 0 : bytes.size(), error);
}

}  // namespace

ByteBuffer convert_vehicle10_records(const ByteBuffer& old_file) {
    VehicleLog out;
    const int64_t size = old_file.empty() ? 0 : old_file.size();
    int64_t offset = 0;
    // The loop goes on while a whole header, up to the first text, fits in what is left of the
    // file.
    while (offset + old_texts_at <= size) {
        // The length is read as unsigned and widened, so a set high bit makes it large rather than
        // negative, and the bounds test below rejects it.
        const int64_t length = static_cast<uint32_t>(old_file.dword_at(offset));
        // A record must hold its header and end inside the file; anything
        // else is damage, passed over one byte at a time.
        if (old_file.dword_at(offset + 4) != record_signature || length < old_texts_at || offset + length > size) {
            ++offset;
            continue;
        }
        const int32_t kind = old_file.byte_at(offset + old_kind_at);
        const auto texts = old_texts(old_file, offset, length);
        LogRecord r;
        r.kind = kind;
        r.vehicle_id = old_file.dword_at(offset + old_vehicle_id_at);
        r.entry_id = old_file.dword_at(offset + old_entry_id_at);
        bool keep = true;
        // A vehicle's year comes from the digits of its first text, capped at 65535; the other
        // four texts are passed on as they are.
        if (kind == kind_vehicle) {
            r.year = static_cast<int32_t>(std::min(value_of(digits_of(texts[0])), 65535.0));
            assemble_record(out, r);
            finish_record(out, {texts[1], texts[2], texts[3], texts[4]}, 4, ByteBuffer());
        } else if (kind == kind_maintenance) {
            put_date(r, texts[0]);
            r.odometer = old_distance(texts[1]);
            r.cost = old_cost(texts[3]);
            assemble_record(out, r);
            // In a maintenance record, texts[2] is the description and texts[4] is not used.
            finish_record(out, {texts[2], "", "", ""}, 1, ByteBuffer());
        } else if (kind == kind_fuel) {
            put_date(r, texts[0]);
            r.odometer_start = old_distance(texts[1]);
            r.odometer = old_distance(texts[2]);
            r.volume = old_volume(texts[3]);
            r.cost = old_cost(texts[4]);
            // The economy is computed from the converted start, end and volume.
            r.economy = new_economy(r.odometer_start, r.odometer, r.volume);
            assemble_record(out, r);
            finish_record(out, {}, 0, ByteBuffer());
        } else {
            // Records of any other kind are dropped, but offset still moves past them by their
            // length.
            keep = false;
        }
        if (keep) append_scratch(out);
        offset += length;
    }
    ByteBuffer result = std::move(out.records.data);
    // The records buffer can be larger than what was used, so it is cut to the used size before it
    // is returned.
    if (!result.empty() && out.records.used != static_cast<int32_t>(result.size())) buffer_resize(out.records.used, result);
    return result;
}

ConversionResult convert_vehicle10(const std::string& data_folder) {
    ConversionResult result;
    const std::string old_path = data_folder + "vehicle10.dat";
    const std::string new_path = data_folder + "vehicle11.dat";
    // With no old file there is nothing to do: the result is not converted and carries no notes.
    if (!file_exists(old_path)) return result;

    ByteBuffer old_file;
    // A read that fails while the file is still there leaves both files as they were.
    if (!load_file(old_path, old_file) && file_exists(old_path)) {
        result.notes.push_back("vehicle10.dat could not be read, so it was not converted. It is left as it is.");
        return result;
    }
    // A vehicle11.dat already there is kept aside before it is replaced.
    if (file_exists(new_path)) {
        // The copy is made before vehicle11.dat is overwritten, and its note is added at once.
        const std::string kept = free_name(new_path + ".before-conversion");
        std::string error;
        if (!copy_file(new_path, kept, error)) {
            result.notes.push_back("vehicle10.dat was not converted, because the existing vehicle11.dat could not "
                                   "be kept aside first. " + error);
            return result;
        }
        result.notes.push_back("vehicle10.dat was converted, replacing vehicle11.dat. The earlier vehicle11.dat "
                               "is kept as " + name_of(kept) + ".");
    }
    const ByteBuffer converted = convert_vehicle10_records(old_file);
    std::string error;
    if (!save_data_file(new_path, converted, converted.empty() ? 0 : converted.size(), error)) {
        result.notes.push_back("vehicle10.dat could not be converted. " + error);
        return result;
    }
    // From here the conversion counts as done, even if the rename below fails.
    result.converted = true;
    const std::string renamed = free_name(data_folder + "vehicle10.dax");
    // Renaming takes the old file out from under the name checked at the start, so a later run
    // does not convert it again.
    if (std::rename(old_path.c_str(), renamed.c_str()) != 0) {
        result.notes.push_back("vehicle10.dat was converted but could not be renamed (" +
                               std::error_code(errno, std::generic_category()).message() +
                               "). Please move it out of the data folder, or it will be converted again.");
    } else if (name_of(renamed) != "vehicle10.dax") {
        result.notes.push_back("vehicle10.dat was converted and kept as " + name_of(renamed) +
                               ", because vehicle10.dax already exists.");
    }
    return result;
}

}  // namespace qf
