// quillfield.conf: the few settings an installation may change (service
// hosts, keys, addresses). "name = value" lines; "#" starts a comment.
// Unknown names are kept; a damaged line is ignored.
#pragma once

#include <cstddef>
#include <map>
#include <string>

namespace qf {

class Config {
public:
    // Loads the file when it exists; values not in it keep their defaults.
    void load(const std::string& path);
    // The value of `name`, or `fallback` when the file does not set it.
    std::string get(const std::string& name, const std::string& fallback) const;
    void set(const std::string& name, const std::string& value) { values_[name] = value; }
    // A setting of whole digits, at most `max_digits` of them; anything else
    // (unset, empty, a sign, letters, too long) gives `fallback`.
    int whole_number(const std::string& name, int fallback, size_t max_digits) const;

private:
    std::map<std::string, std::string> values_;
};

}  // namespace qf
