/*
 * Folds ASCII letters of host names to upper case and maps each folded name to the spellings that
 * differ from it. read_directory fills the map through add_name, remove_name takes entries out,
 * and first_spelling answers from it; is_other_spelling tests one name without a map.
 */
#include "dir_spellings.h"

#include <algorithm>

namespace hostdos {

std::string upper_case(const char* name) {
    std::string upper = name;
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return upper;
}

bool is_other_spelling(const char* name, const std::string& upper) {
    bool other = false;
    size_t i = 0;
    for (; name[i] != '\0' && i < upper.size(); ++i) {
        char c = name[i];
        char folded = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        if (folded != upper[i]) {
            return false;
        }
        other = other || folded != c;
    }
    // Both must end together: "Read" against "README" stops at i = 4 with upper left over and
    // fails.
    return other && name[i] == '\0' && i == upper.size();
}

void add_name(Spellings& names, const char* name) {
    std::string upper = upper_case(name);
    if (upper == name) {
        return;
    }
    std::vector<std::string>& spellings = names[upper];
    // A name can come twice, from the directory read and from an event queued meanwhile; it is
    // kept once.
    if (std::find(spellings.begin(), spellings.end(), name) == spellings.end()) {
        spellings.push_back(name);
    }
}

void remove_name(Spellings& names, const char* name) {
    auto found = names.find(upper_case(name));
    if (found != names.end()) {
        std::vector<std::string>& spellings = found->second;
        spellings.erase(std::remove(spellings.begin(), spellings.end(), name), spellings.end());
        // No empty list may stay: first_spelling dereferences min_element's result, which would
        // then be the end iterator.
        if (spellings.empty()) {
            names.erase(found);
        }
    }
}

bool first_spelling(const Spellings& names, const std::string& upper, std::string& found) {
    auto spellings = names.find(upper);
    if (spellings == names.end()) {
        return false;
    }
    found = *std::min_element(spellings->second.begin(), spellings->second.end());
    return true;
}

bool read_directory(int directory, Spellings& names) {
    size_t entries = 0;
    return visit_directory(directory, entries, [&](const char* name) { add_name(names, name); });
}

} // namespace hostdos
