// Keeping the data files safe: the files in the data folder that hold the
// user's records (addresses, vault, vehicles, settings, print profiles).
// Every module uses the same calls:
//
//   read_data_file      reads a whole file and says whether it is missing,
//                       read (the module then judges sound or damaged) or
//                       unreadable. A file that cannot be read is never written.
//   keep_damaged_copy   before a damaged file is first rewritten, keeps its
//                       original bytes beside it under a name that says so
//                       ("address10.dat.damaged-2026-12-15", "-2" ... when
//                       taken), created new and never overwritten; gives that
//                       name for the message to the user.
//   save_data_file      the crash-safe save (save_file_atomic), written through
//                       a symbolic link: the temporary file lies beside the
//                       link's target and is renamed over it, so the link stays.
//                       Only data files are followed through links; files in
//                       shared folders go through save_file_atomic.
//   remove_leftover_temporaries
//                       at start, once the instance lock is held: removes the
//                       temporary files of saves that a crash interrupted.
//   remove_stale_temporaries
//                       the same for a file outside the data folder, where
//                       no lock says who may be saving: only the temporaries
//                       whose process has ended go.
//   SaveFailures        remembers the saves that failed until a later save of
//                       the same file succeeds; the exit path reports what is
//                       still failed, so a lost change is never silent.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "shell/byte_buffer.h"
#include "shell/files.h"

namespace qf {

enum class DataFileState {
    missing,     // no such file: an empty data set
    sound,       // read whole and judged sound
    damaged,     // read, but its bytes are not all records (the module judges)
    unreadable,  // it exists but could not be read; it must not be written
};

// The file a data file's path leads to: the path itself, or the final target
// when the path is a symbolic link (relative links count from the link's
// folder). A chain of more than 40 links ends at the last one reached.
std::string data_file_target(const std::string& path);

// save_file_atomic through a link at `path`; a failure names the file by the
// name in `path` ("Could not save address10.dat: ...").
bool save_data_file(const std::string& path, const void* bytes, int64_t count, std::string& error,
                    int mode = keep_file_mode);
bool save_data_file(const std::string& path, const ByteBuffer& buffer, int64_t count,
                    std::string& error, int mode = keep_file_mode);

// Starts the save in pieces (SafeSave) of a data file through a link at
// `path`, with failures naming the file as save_data_file does.
bool begin_data_file_save(SafeSave& save, const std::string& path, std::string& error,
                          int mode = keep_file_mode);

// Reads the whole file into `bytes`. missing when there is no entry at the
// path (nor at a link's target); sound when it was read whole; unreadable,
// with the system's reason in `reason`, when it exists but cannot be read:
// a folder on the way that may not be read, no permission, not a plain file,
// larger than max_bytes, or a read error. `bytes` is empty unless sound.
// With `reuse_block` the file is read into the block `bytes` holds when it
// has the room (buffer_reuse), for a data set that is read again over itself;
// a new block then gets a quarter more room, for its texts to grow into UTF-8.
DataFileState read_data_file(const std::string& path, ByteBuffer& bytes, std::string& reason,
                             int64_t max_bytes = INT32_MAX, bool reuse_block = false);

// Keeps `count` bytes (the damaged file as it was read) beside `path` as
// "<name>.damaged-<yyyy-mm-dd>" (then "-2", "-3" ... when that exists), mode
// 0600. When an earlier copy of the same file already holds exactly these
// bytes, that copy's name is given and nothing is written. True with the
// copy's file name in `copy_name`; false with a sentence in `error`.
bool keep_damaged_copy(const std::string& path, const ByteBuffer& bytes, int64_t count,
                       std::string& copy_name, std::string& error);

// Today's date in local time as yyyy-mm-dd, as the names of kept copies carry it.
std::string local_date();

// The message for a damaged file: "<name> is damaged: <problem>. <effect>
// The file as it was is kept as <copy>."
std::string damaged_file_message(const std::string& path, const std::string& problem,
                                 const std::string& effect, const std::string& copy_name);
// The message for a file that could not be read: "<name> could not be read
// (<reason>). It is left as it is; <effect>"
std::string unreadable_file_message(const std::string& path, const std::string& reason,
                                    const std::string& effect);

// Removes the temporary files interrupted saves left ("." + a file name +
// "." + three numbers, the pattern save_file_atomic uses): in `data_folder`
// those of every "*.dat" file and of every file of `data_files` that lies
// there, and beside the target of each data file that is a link those of
// that target. Only plain files owned by this user go. Returns how many were
// removed.
int remove_leftover_temporaries(const std::string& data_folder,
                                const std::vector<std::string>& data_files);

// Removes the temporary files that saves of `path` (save_file_atomic,
// SafeSave) left beside it when their process ended before the rename: the
// first of the three numbers in the name is the saving process, and only
// temporaries whose process is gone go, never one a running save is still
// writing. Only plain files owned by this user go; links are never followed.
// Returns how many were removed.
int remove_stale_temporaries(const std::string& path);

// The saves that failed during this run and have not succeeded since.
struct FailedSave {
    std::string path;
    std::string error;   // the sentence the save gave
    bool once = false;   // tell the user once per run (settings), not again at Quit
    bool shown = false;  // the user has been told (for `once`: during this run)
};

class SaveFailures {
public:
    // A save of `path` failed; `once` as above.
    void failed(const std::string& path, const std::string& error, bool once = false);
    // A save of `path` succeeded: its earlier failure no longer matters.
    void saved(const std::string& path);
    void mark_shown(const std::string& path);
    // The entry for `path`, or nullptr when its last save did not fail.
    const FailedSave* find(const std::string& path) const;
    // What the exit path must still tell: every failure except those told
    // once already.
    std::vector<FailedSave> to_report_at_quit() const;

private:
    std::vector<FailedSave> failures_;
    std::vector<std::string> told_once_;  // once-a-run failures already shown
};

}  // namespace qf
