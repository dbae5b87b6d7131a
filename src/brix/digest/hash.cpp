/*
 * Builds digest objects by name from two tables, one of xxHash variants and one of nettle's
 * standard digests, and drives each through the same three steps. The constructor resets the
 * library state held in the object's own aligned buffer, update feeds bytes, and hexdigest renders
 * the result as lower-case hex. The Algorithm tag picks the library call at each step. For
 * standard digests, the nettle descriptor supplies the init, update and digest functions and the
 * context size.
 */
#include "brix/digest/hash.h"

#define XXH_STATIC_LINKING_ONLY
#include <nettle/md5.h>
#include <nettle/nettle-meta.h>
#include <nettle/sha1.h>
#include <nettle/sha2.h>
#include <nettle/sha3.h>
#include <xxhash.h>

#include <array>
#include <cstring>

#include "brix/errors/error.h"

namespace brix::digest {

namespace {

// Each library state must fit the 640-byte buffer in Hash, and XXH3's alignment must not exceed
// the buffer's 64. A library whose state grows past these fails to compile rather than overrunning
// the buffer.
static_assert(sizeof(XXH3_state_t) <= 640 && alignof(XXH3_state_t) <= 64);
static_assert(sizeof(XXH64_state_t) <= 640 && sizeof(XXH32_state_t) <= 640);
static_assert(sizeof(md5_ctx) <= 640 && sizeof(sha1_ctx) <= 640 && sizeof(sha256_ctx) <= 640 &&
              sizeof(sha512_ctx) <= 640 && sizeof(sha3_224_ctx) <= 640 &&
              sizeof(sha3_512_ctx) <= 640);

// Views the raw buffer as a library state; the buffer's 64-byte alignment and the checks above are
// what make the cast usable.
template <typename State>
State* state_of(unsigned char* storage) {
    return reinterpret_cast<State*>(storage);
}
template <typename State>
const State* state_of(const unsigned char* storage) {
    return reinterpret_cast<const State*>(storage);
}

// Pairs a name with its xxHash variant. Two entries may share a variant, as xxh3_128 and xxh128
// do, while each name appears once across both tables.
struct AlgorithmName {
    std::string_view name;
    Hash::Algorithm algorithm;
};
// "xxh128" is the library's other name for XXH3's 128-bit variant.
constexpr std::array<AlgorithmName, 5> ALGORITHMS{{{"xxh32", Hash::Algorithm::Xxh32},
                                                   {"xxh64", Hash::Algorithm::Xxh64},
                                                   {"xxh3_64", Hash::Algorithm::Xxh3_64},
                                                   {"xxh3_128", Hash::Algorithm::Xxh3_128},
                                                   {"xxh128", Hash::Algorithm::Xxh3_128}}};

// Pairs a name with nettle's descriptor of that digest, which Hash keeps and calls at every step.
struct StandardName {
    std::string_view name;
    const nettle_hash* hash;
};
// The standard digests, under the names the usual hash libraries give them.
const std::array<StandardName, 12> STANDARD{{{"md5", &nettle_md5},
                                             {"sha1", &nettle_sha1},
                                             {"sha224", &nettle_sha224},
                                             {"sha256", &nettle_sha256},
                                             {"sha384", &nettle_sha384},
                                             {"sha512", &nettle_sha512},
                                             {"sha512_224", &nettle_sha512_224},
                                             {"sha512_256", &nettle_sha512_256},
                                             {"sha3_224", &nettle_sha3_224},
                                             {"sha3_256", &nettle_sha3_256},
                                             {"sha3_384", &nettle_sha3_384},
                                             {"sha3_512", &nettle_sha3_512}}};

// Writes two digits per byte, high nibble first: the byte 0xa7 gives 0xa7 >> 4 = 10, 'a', then
// 0xa7 & 0xf = 7, '7'. A zero size gives an empty string.
std::string to_hex(const unsigned char* bytes, std::size_t size) {
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::string out(size * 2, '0');
    for (std::size_t i = 0; i < size; ++i) {
        out[2 * i] = DIGITS[bytes[i] >> 4];
        out[2 * i + 1] = DIGITS[bytes[i] & 0xf];
    }
    return out;
}

}  // namespace

// Private: new_hash passes the table's name, a view of a string literal, so name_ stays valid for
// the whole run.
Hash::Hash(Algorithm algorithm, std::string_view name, const HashOptions& options,
           const nettle_hash* standard)
    : algorithm_(algorithm), name_(name), standard_(standard) {
    // The XXH3 reset reads the previous seed, so the state starts zeroed.
    std::memset(state_, 0, sizeof state_);
    switch (algorithm_) {
        case Algorithm::Xxh32:
            // xxh32 takes only the low 32 bits of the seed: a seed of 0x100000005 resets it with
            // 5.
            XXH32_reset(state_of<XXH32_state_t>(state_), static_cast<XXH32_hash_t>(options.seed));
            break;
        case Algorithm::Xxh64:
            XXH64_reset(state_of<XXH64_state_t>(state_), options.seed);
            break;
        case Algorithm::Xxh3_64:
            XXH3_64bits_reset_withSeed(state_of<XXH3_state_t>(state_), options.seed);
            break;
        case Algorithm::Xxh3_128:
            XXH3_128bits_reset_withSeed(state_of<XXH3_state_t>(state_), options.seed);
            break;
        // standard_ is set only for this case; the other cases leave it null and never read it.
        case Algorithm::Standard:
            standard_->init(state_);
            break;
    }
}

void Hash::update(const void* data, std::size_t size) {
    switch (algorithm_) {
        case Algorithm::Xxh32:
            XXH32_update(state_of<XXH32_state_t>(state_), data, size);
            break;
        case Algorithm::Xxh64:
            XXH64_update(state_of<XXH64_state_t>(state_), data, size);
            break;
        case Algorithm::Xxh3_64:
            XXH3_64bits_update(state_of<XXH3_state_t>(state_), data, size);
            break;
        case Algorithm::Xxh3_128:
            XXH3_128bits_update(state_of<XXH3_state_t>(state_), data, size);
            break;
        case Algorithm::Standard:
            standard_->update(state_, size, static_cast<const std::uint8_t*>(data));
            break;
    }
}

// Each xxHash case turns the numeric digest into canonical big-endian bytes, so the text is the
// same on any host byte order; XXH3's 64-bit result shares the XXH64 canonical form.
std::string Hash::hexdigest() const {
    switch (algorithm_) {
        case Algorithm::Xxh32: {
            XXH32_canonical_t c;
            XXH32_canonicalFromHash(&c, XXH32_digest(state_of<XXH32_state_t>(state_)));
            return to_hex(c.digest, sizeof c.digest);
        }
        case Algorithm::Xxh64: {
            XXH64_canonical_t c;
            XXH64_canonicalFromHash(&c, XXH64_digest(state_of<XXH64_state_t>(state_)));
            return to_hex(c.digest, sizeof c.digest);
        }
        case Algorithm::Xxh3_64: {
            XXH64_canonical_t c;
            XXH64_canonicalFromHash(&c, XXH3_64bits_digest(state_of<XXH3_state_t>(state_)));
            return to_hex(c.digest, sizeof c.digest);
        }
        case Algorithm::Xxh3_128: {
            XXH128_canonical_t c;
            XXH128_canonicalFromHash(&c, XXH3_128bits_digest(state_of<XXH3_state_t>(state_)));
            return to_hex(c.digest, sizeof c.digest);
        }
        case Algorithm::Standard: {
            // nettle's digest resets its context: it works on a copy, so
            // that feeding can go on.
            alignas(64) unsigned char copy[sizeof state_];
            // Only context_size bytes are copied, all the nettle context uses. The 64-byte array
            // holds the longest listed digests (SHA-512, SHA3-512), and digest_size bytes are
            // shown: sha256 gives 32 bytes, 64 hex digits.
            std::memcpy(copy, state_, standard_->context_size);
            std::array<std::uint8_t, 64> digest{};
            standard_->digest(copy, standard_->digest_size, digest.data());
            return to_hex(digest.data(), standard_->digest_size);
        }
    }
    return {};
}

std::string_view Hash::name() const {
    return name_;
}

// Checks the xxHash names, then the standard ones, comparing exactly, so "SHA256" is rejected. An
// empty `data` leaves the state as reset.
Hash new_hash(std::string_view algorithm, std::string_view data, const HashOptions& options) {
    for (const AlgorithmName& e : ALGORITHMS) {
        if (e.name != algorithm) continue;
        Hash hash(e.algorithm, e.name, options);
        hash.update(data);
        return hash;
    }
    for (const StandardName& e : STANDARD) {
        if (e.name != algorithm) continue;
        Hash hash(Hash::Algorithm::Standard, e.name, options, e.hash);
        hash.update(data);
        return hash;
    }
    throw ValueError("unsupported hash type " + quote_text(algorithm));
}

const std::set<std::string, std::less<>>& algorithms_available() {
    // Built once, on the first call, from both tables. The transparent comparator lets callers
    // look up a string_view without making a std::string.
    static const std::set<std::string, std::less<>> NAMES = [] {
        std::set<std::string, std::less<>> names;
        for (const AlgorithmName& e : ALGORITHMS) names.emplace(e.name);
        for (const StandardName& e : STANDARD) names.emplace(e.name);
        return names;
    }();
    return NAMES;
}

}  // namespace brix::digest
