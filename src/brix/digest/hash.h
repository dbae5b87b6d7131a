// The hash factory: xxHash digests by name, fed in pieces, read as
// lower-case hexadecimal text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

namespace brix::digest {

// Options a caller may pass when making a hash object.
struct HashOptions {
    // Seed of the xxHash algorithms (xxh32 takes its low 32 bits).
    std::uint64_t seed = 0;
    // Marks a digest that does not serve security; xxHash ignores it.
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

    // The xxHash variants served.
    enum class Algorithm { Xxh32, Xxh64, Xxh3_64, Xxh3_128 };

  private:
    friend Hash new_hash(std::string_view, std::string_view, const HashOptions&);
    Hash(Algorithm algorithm, std::string_view name, const HashOptions& options);

    Algorithm algorithm_;
    std::string_view name_;
    // Room for the largest xxHash state (XXH3's, 64-byte aligned); checked
    // against the library's definition where it is used.
    alignas(64) unsigned char state_[640];
};

// A fresh hash object of `algorithm` already fed with `data`. Throws
// brix::ValueError "unsupported hash type '<name>'" for an unknown name.
Hash new_hash(std::string_view algorithm, std::string_view data = {},
              const HashOptions& options = {});

// Every name `new_hash` accepts. Only the xxHash family is served: none of
// the libraries the program links offers the usual cryptographic digests.
const std::set<std::string, std::less<>>& algorithms_available();

}  // namespace brix::digest
