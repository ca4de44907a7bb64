// The program's own panel for choosing a file to open or save: one sorted
// list of the places (home folder, file system root, mounted volumes), the
// current folder's parent, its sub-folders and its files, a file name field,
// and buttons for a new folder, OK and Cancel.
//
// Folders are POSIX paths ending with "/". Names in the file system are
// bytes, as a rule UTF-8; they are shown as UTF-8 text (composed, with any
// byte that is not UTF-8 shown as "?"), but a chosen entry always comes back
// with its real bytes.
#pragma once

#include <string>
#include <vector>

namespace qf {

struct Ui;

// Where the selector looks for places. The defaults are the user's desktop;
// tests point them at a folder tree of their own.
struct PlaceSources {
    std::string home;                  // empty: the user's home folder
    std::string root = "/";
    std::vector<std::string> volume_patterns{"/media/*/*", "/mnt/*"};
};

// The row kinds, in the order they sort within one place.
enum EntryType : int { entry_place = 0, entry_parent = 1, entry_folder = 2, entry_file = 3 };

struct FileEntry {
    int place = 0;          // the place the row belongs to (a place row: its own)
    int type = entry_file;
    std::string name;       // real bytes; a place row holds the place's folder
    std::string shown;      // the text on screen (UTF-8, composed)
    std::string sort_key;   // place, type and the shown text's text_sort_key
};

struct Place {
    std::string folder;  // ends with "/"
    std::string label;   // "Home Folder", "File System" or the volume's name
};

// One folder's listing, in display order.
struct FileList {
    std::string folder;          // the folder listed, ends with "/"
    std::vector<Place> places;
    int current_place = 0;       // the place holding `folder`
    int found = 0;               // sub-folders and files found in `folder`
    std::vector<FileEntry> entries;
};

// Shows the selector. Result 1: the user chose; folder and file_name hold
// the choice, and file_name is empty when OK was pressed with an empty field
// (the caller says that a name is needed). Result 0: cancelled (or the
// program is quitting); folder and file_name are given back as they came in.
// The highlighted entry is the selection: when a folder opens (and at the
// start when no name came in) a highlighted file's name stands in the field,
// selected, and a click on the highlighted file chooses it.
void select_file(Ui& ui, const std::string& title, std::string& folder, std::string& file_name,
                 int& result, const PlaceSources& sources = {});

// The same for a file about to be written: a name is taken only in a folder
// that can be written; otherwise the selector says which folder and why and
// stays open with the name.
void select_file_to_save(Ui& ui, const std::string& title, std::string& folder, std::string& file_name,
                         int& result, const PlaceSources& sources = {});

// Rebuilds the listing for `folder` (anything after its last "/" is cut). A
// folder that is not absolute, or whose place is not ready, is replaced by
// the default folder.
void list_folder(Ui& ui, FileList& list, const std::string& folder, const PlaceSources& sources = {});

// 1 when the path is an existing folder that can be opened, else 0.
int drive_ready(const std::string& path);

// The home folder when it is ready, else "/".
void default_folder(std::string& folder, const PlaceSources& sources = {});

// The places present now, in list order: home, root, volumes by name.
std::vector<Place> find_places(const PlaceSources& sources);

// A file-system name as shown: its UTF-8 in NFC, each byte that is not part
// of well-formed UTF-8 and each control character (C0, DEL, C1, the line and
// paragraph separators) as "?", and a name with capitals and no small letter
// (by Unicode's properties) with every character after the first in lower
// case (README.TXT shows as Readme.txt, ÉCOLE as École).
std::string shown_name(const std::string& name);
// A path as shown: the same without the capitals rule.
std::string shown_path(const std::string& path);

// The absolute folder `path` names, with "." and ".." resolved and one "/"
// at the end; empty when the path is not absolute.
std::string clean_folder(const std::string& path);

// True when a name typed by the user stays inside the folder it is joined
// to: not empty, no "/", not "." or "..".
bool safe_entry_name(const std::string& name);

}  // namespace qf
