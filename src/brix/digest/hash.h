// The hash factory: xxHash digests and the standard ones (MD5, SHA-1, SHA-2,
// SHA-3, through nettle) by name, fed in pieces, read as lower-case
// hexadecimal text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

struct nettle_hash;

namespace brix::digest {

// Options a caller may pass when making a hash object.
struct HashOptions {
    // Seed of the xxHash algorithms (xxh32 takes its low 32 bits); the
    // standard digests have none and ignore it.
    std::uint64_t seed = 0;
    // Marks a digest that does not serve security. Nothing here depends on
    // it: no digest is withheld from either use.
    bool usedforsecurity = false;
};

// One running digest. A value type: its state lives inside the object, so
// making and feeding one allocates nothing.
class Hash {
  public:
    // Feeds more bytes.
    void update(const void* data, std::size_t size);
    void update(std::string_view data) { update(data.data(), data.size()); }
    // The digest of everything fed so far, in canonical (big-endian) byte
    // order as lower-case hex; feeding may go on afterwards.
    std::string hexdigest() const;
    // The algorithm's name as the factory knows it ("xxh64").
    std::string_view name() const;

    // The xxHash variants, and the standard digests that nettle describes.
    enum class Algorithm { Xxh32, Xxh64, Xxh3_64, Xxh3_128, Standard };

  private:
    friend Hash new_hash(std::string_view, std::string_view, const HashOptions&);
    Hash(Algorithm algorithm, std::string_view name, const HashOptions& options,
         const nettle_hash* standard = nullptr);

    Algorithm algorithm_;
    std::string_view name_;
    const nettle_hash* standard_;  // for Algorithm::Standard
    // Room for the largest state (XXH3's, 64-byte aligned; nettle's contexts
    // are smaller); checked against the libraries' definitions where used.
    alignas(64) unsigned char state_[640];
};

// A fresh hash object of `algorithm` already fed with `data`. Throws
// brix::ValueError "unsupported hash type '<name>'" for an unknown name.
Hash new_hash(std::string_view algorithm, std::string_view data = {},
              const HashOptions& options = {});

// Every name `new_hash` accepts: "xxh32", "xxh64", "xxh3_64", "xxh3_128",
// "xxh128", "md5", "sha1", "sha224", "sha256", "sha384", "sha512",
// "sha512_224", "sha512_256", "sha3_224", "sha3_256", "sha3_384",
// "sha3_512". BLAKE2 is not among them: the nettle the program is built with
// has no BLAKE2.
const std::set<std::string, std::less<>>& algorithms_available();

}  // namespace brix::digest
