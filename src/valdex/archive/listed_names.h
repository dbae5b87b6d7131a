// Matching the names that come out of an archive to the names a manifest
// lists. libarchive composes decomposed Unicode (NFC) whenever it converts a
// name from UTF-8 or UTF-16: always for 7z, and for pax archives that do not
// mark their names as raw bytes (the packer's archives do). A name read may
// then differ from the listed name it stands for.
#pragma once

#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace valdex {

class ListedNames {
  public:
    // How the names of the archive being read come out of libarchive.
    enum class Reading {
        MostlyAsStored,  // tar: as stored, composed only in some pax archives
        Composed,        // 7z: always composed
    };

    // `listed`: canonical member names (see normalize_member_name).
    ListedNames(const std::vector<std::string>& listed, Reading reading);

    // What a name read from the archive stands for.
    struct Match {
        std::optional<std::string> name;  // the listed name, if one
        bool ambiguous = false;           // several listed names compose to `read`
    };
    // MostlyAsStored: the listed name `read` itself, or else the one listed
    // name that composes to it. Composed: the one listed name that composes
    // to `read`; when several do, the match is ambiguous, as there is no
    // telling which of them a member stands for.
    Match find(const std::string& read);

  private:
    void index_composed();

    Reading reading_;
    std::unordered_set<std::string> listed_;
    // Listed names by their composed form, none for a form several share;
    // made when first needed.
    std::optional<std::unordered_map<std::string, std::optional<std::string>>> by_composed_;
};

// `name` (UTF-8) composed as libarchive composes the names it converts. On
// Windows libarchive's composing conversion cannot be reached from outside
// (asking for a UTF-8 name back goes through the ANSI code page), so the
// system's own composition (NFC) stands in for it there.
std::string composed_name(const std::string& name);

}  // namespace valdex
