/*
 * Hashes a file's content into hexadecimal text: it builds a hash object, feeds it the file and
 * returns its hexdigest; the path form chooses algorithm and prefix data, the open-file form
 * always uses xxh64.
 */
#include "brix/digest/file_hash.h"

#include "brix/digest/hash.h"
#include "brix/digest/update_hash.h"

namespace brix::filetools {

std::string file_hash(const std::filesystem::path& filename, std::string_view algorithm,
                      std::optional<std::string_view> data, bool usedforsecurity) {
    // With no data the hash starts from an empty view, giving the digest of the file alone.
    digest::Hash hash = digest::new_hash(algorithm, data.value_or(std::string_view{}),
                                         digest::HashOptions{.usedforsecurity = usedforsecurity});
    digest::update_hash_with_file(hash, filename);
    return hash.hexdigest();
}

std::string file_hash(os::File& file) {
    digest::Hash hash = digest::new_hash("xxh64");
    digest::update_hash_with_file(hash, file);
    return hash.hexdigest();
}

}  // namespace brix::filetools
