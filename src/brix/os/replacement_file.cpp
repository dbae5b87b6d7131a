/*
 * Builds and recognises temporary names of the form ".<start of target name>.<ten base-36
 * characters>.valdex-part", and runs a ReplacementFile's life. The constructor creates such a file
 * in the kept directory, retrying on clashes. Writes track the furthest byte in end_, and commit()
 * sizes, stamps, closes and renames the file over the target. Failure paths remove the temporary
 * and throw an OsError that names the target instead.
 */
#include "brix/os/replacement_file.h"

#include <algorithm>
#include <random>

#include "brix/os/os_error.h"
#include "brix/os/utf8_path.h"

namespace brix::os {

namespace {
// Keeps a temporary name within the usual 255-byte limit however long the
// target's name is.
constexpr std::size_t MAX_NAME_PART = 200;
constexpr std::size_t RANDOM_LENGTH = 10;
constexpr char DIGITS[] = "0123456789abcdefghijklmnopqrstuvwxyz";

std::string random_suffix() {
    // One generator per thread, seeded once, so threads never share its state.
    thread_local std::mt19937_64 generator{std::random_device{}()};
    std::string suffix(RANDOM_LENGTH, '0');
    // The modulus is the 36 characters of DIGITS (the array size less its terminating zero), so
    // every suffix stays within the set that is_temporary_of accepts.
    for (char& c : suffix) c = DIGITS[generator() % (sizeof(DIGITS) - 1)];
    return suffix;
}

// The start of `target_name` that the temporary name repeats: at most
// MAX_NAME_PART bytes, cut before a character rather than inside one, as a
// name must stay UTF-8 text on Windows.
std::string_view name_part(std::string_view target_name) {
    std::size_t length = std::min(target_name.size(), MAX_NAME_PART);
    // Steps back while the byte at the cut is a UTF-8 continuation byte (10xxxxxx). For example, a
    // 3-byte character at bytes 199 to 201 moves the cut from 200 to 199, leaving it out whole.
    while (length > 0 && length < target_name.size() &&
           (static_cast<unsigned char>(target_name[length]) & 0xC0) == 0x80)
        --length;
    return target_name.substr(0, length);
}
}  // namespace

bool ReplacementFile::is_temporary_of(std::string_view name, std::string_view target_name) {
    const std::string_view part = name_part(target_name);
    // The exact length a temporary name has: with a 5-byte part, 1 + 5 + 1 + 10 + 12 = 29.
    const std::size_t length = 1 + part.size() + 1 + RANDOM_LENGTH + TEMPORARY_SUFFIX.size();
    // The size test comes first, so front() is never reached on an empty name.
    if (name.size() != length || name.front() != '.' || !name.ends_with(TEMPORARY_SUFFIX))
        return false;
    if (name.substr(1, part.size()) != part || name[1 + part.size()] != '.') return false;
    const std::string_view random = name.substr(2 + part.size(), RANDOM_LENGTH);
    // Only the ten random characters are checked, against DIGITS read up to its terminating zero.
    return random.find_first_not_of(DIGITS) == std::string_view::npos;
}

ReplacementFile::ReplacementFile(Directory directory, std::string_view name, bool executable)
    : directory_(std::move(directory)), name_(name), target_(directory_.path_of(name)) {
    // At most 101 attempts. fail() throws, so the loop ends only by return or exception.
    for (int attempt = 0;; ++attempt) {
        temporary_ = "." + std::string(name_part(name_)) + "." + random_suffix() +
                     std::string(TEMPORARY_SUFFIX);
        try {
            file_ = directory_.create_file(temporary_, executable);
            return;
        } catch (const OsError& e) {
            // A name taken already is tried again with other random letters.
            if (!is_already_exists(e.code().value()) || attempt >= 100) fail(e);
        }
    }
}

// An empty parent, as with a bare file name, means the current directory.
ReplacementFile::ReplacementFile(const std::filesystem::path& target, bool executable)
    : ReplacementFile(Directory::open(target.parent_path().empty() ? std::filesystem::path(".")
                                                                   : target.parent_path()),
                      path_utf8(target.filename()), executable) {}

ReplacementFile::~ReplacementFile() {
    discard();
}

void ReplacementFile::discard() noexcept {
    if (!file_.is_open()) return;
    // Resetting file_ first makes a later discard(), such as the destructor's after fail(), return
    // at once.
    file_ = File();
    try {
        directory_.remove_file(temporary_);
    } catch (const OsError&) {  // nothing better to do on the way out
    }
}

void ReplacementFile::fail(const OsError& error) {
    discard();
    // Keeps the original error code but names the target, not the temporary name.
    throw OsError("cannot write file", target_, error.code());
}

void ReplacementFile::write(const void* data, std::size_t size) {
    // Appends at end_, the furthest byte written so far, even when the last write_at filled an
    // earlier hole.
    write_at(data, size, end_);
}

void ReplacementFile::write_at(const void* data, std::size_t size, std::uint64_t offset) {
    try {
        file_.write_at(data, size, offset);
    } catch (const OsError& e) {
        fail(e);
    }
    // end_ only grows, so a write into a hole leaves it alone. This line is reached only on
    // success, since fail() throws.
    if (offset + size > end_) end_ = offset + size;
}

FileIdentity ReplacementFile::commit(std::optional<FileTime> modified,
                                     std::optional<std::uint64_t> size) {
    try {
        // A size other than end_ is applied: asking for 4096 after 1000 written bytes leaves a
        // 3096-byte hole at the end.
        if (size && *size != end_) file_.set_size(*size);
        if (modified) file_.set_modification_time(*modified);
        // Read from the still-open file before the rename, so it is the identity the target will
        // have.
        const FileIdentity identity = file_.status().identity;
        file_.close();
        directory_.rename(temporary_, name_);
        return identity;
    } catch (const OsError& e) {
        // Cleans up here rather than through fail(), and drops any second error so the first one
        // is the one reported.
        try {
            file_ = File();
            directory_.remove_file(temporary_);
        } catch (const OsError&) {
        }
        throw OsError("cannot write file", target_, e.code());
    }
}

}  // namespace brix::os
