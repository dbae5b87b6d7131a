// The destination directory of an extraction: creates it, and gives the
// directory for each member so that nothing is ever written outside it.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_set>

namespace valdex {

class DestinationTree {
  public:
    // Creates `root` (with missing parents) when needed; throws
    // DestinationError naming it when that fails.
    explicit DestinationTree(std::filesystem::path root);

    const std::filesystem::path& root() const { return root_; }

    // The path `root`/`member` (a name from normalize_member_name) after
    // making its missing parent directories. Throws MemberRefused when a
    // parent is not a directory or is a link that leads outside `root`, or
    // when the member itself is an existing directory; DestinationError when
    // a directory cannot be made or inspected.
    std::filesystem::path prepare_file(std::string_view member);

    // Makes the directory `root`/`member` and its parents, with the same checks.
    void prepare_directory(std::string_view member);

  private:
    // Makes and checks each directory of `member`'s first `length` characters
    // (a whole number of components); returns the path reached.
    std::filesystem::path ensure_directories(std::string_view member, std::size_t length);
    void check_link_stays_inside(const std::filesystem::path& link) const;

    std::filesystem::path root_;
    std::string real_root_;                         // the root with links resolved
    std::unordered_set<std::string> checked_dirs_;  // member-relative dirs known to be safe
};

}  // namespace valdex
