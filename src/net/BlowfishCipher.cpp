/*
 * Implements Blowfish on tables held in the object, plus the hex text operations on a buffer
 * handed in with SetData. SetKey copies the standard tables in and runs the key schedule; the
 * block and buffer functions then use those tables on 8-byte little-endian blocks. Each text
 * operation first compares KeyText with the key the tables were last built from, and rebuilds them
 * only when the two differ.
 */
#include "net/BlowfishCipher.h"

#include <array>
#include <cstring>

namespace pinwell::net {

namespace {

// sizeof counts the closing NUL, hence the minus one; the 32 characters are one more than a key
// field holds, so copyKeyField keeps only the first 31.
static_assert(sizeof(BlowfishCipher::kDefaultKey) - 1 == 32, "the default key has 32 characters");

// Value of each byte as a hex digit; -1 for everything outside the upper-case
// alphabet, lower-case digits included.
constexpr std::array<int, 256> makeHexValues()
{
    // Filled at compile time: all 256 entries start at -1, then the 16 alphabet characters get 0
    // to 15, so 'A' gives 10 while 'a' stays -1.
    std::array<int, 256> values{};
    for (int& v : values) {
        v = -1;
    }
    for (int i = 0; i < 16; ++i) {
        values[static_cast<unsigned char>(BlowfishCipher::kHexAlphabet[i])] = i;
    }
    return values;
}
constexpr std::array<int, 256> kHexValues = makeHexValues();

inline std::uint32_t loadLittleEndian(const char* p)
{
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    // Byte 0 is the lowest: bytes 01 02 03 04 give 0x04030201; storeLittleEndian undoes exactly
    // this.
    return std::uint32_t(b[0]) | (std::uint32_t(b[1]) << 8) | (std::uint32_t(b[2]) << 16) |
           (std::uint32_t(b[3]) << 24);
}

inline void storeLittleEndian(char* p, std::uint32_t v)
{
    auto* b = reinterpret_cast<unsigned char*>(p);
    b[0] = static_cast<unsigned char>(v);
    b[1] = static_cast<unsigned char>(v >> 8);
    b[2] = static_cast<unsigned char>(v >> 16);
    b[3] = static_cast<unsigned char>(v >> 24);
}

// Copies up to 31 characters of a NUL-terminated key into a key field and
// clears the rest of the field.
void copyKeyField(char (&field)[BlowfishCipher::kKeyFieldSize], const char* key)
{
    // Clearing first keeps the field's last byte NUL, so strcmp and strlen on it never run past
    // the field.
    std::memset(field, 0, sizeof field);
    if (key == nullptr) {
        return;
    }
    for (int i = 0; i < BlowfishCipher::kKeyFieldSize - 1 && key[i] != '\0'; ++i) {
        field[i] = key[i];
    }
}

} // namespace

BlowfishCipher::BlowfishCipher()
    : P_{}, S_{}, keyText_{}, loadedKey_{}, data_(nullptr), dataCapacity_(0), dataLength_(0)
{
    // Both key fields start equal, so a first text operation without SetKeyText finds the tables
    // already built and skips the rebuild.
    copyKeyField(keyText_, kDefaultKey);
    copyKeyField(loadedKey_, kDefaultKey);
    SetKey(loadedKey_, static_cast<int>(std::strlen(loadedKey_)));
}

BlowfishCipher::~BlowfishCipher() = default;

std::uint32_t BlowfishCipher::RoundFunction(std::uint32_t x) const
{
    return F(x);
}

void BlowfishCipher::ExpandKey(const char* key, int length)
{
    if (key == nullptr || length <= 0) {
        return;
    }
    // Key bytes are taken in a cycle, four at a time, high byte first: a 3-byte key k0 k1 k2 gives
    // k0k1k2k0, then k1k2k0k1, and so on, each XORed into the next P word.
    const auto* bytes = reinterpret_cast<const unsigned char*>(key);
    int next = 0;
    for (std::uint32_t& p : P_) {
        std::uint32_t word = 0;
        for (int k = 0; k < 4; ++k) {
            word = (word << 8) | bytes[next];
            next = next + 1 == length ? 0 : next + 1;
        }
        p ^= word;
    }
    // The all-zero block is enciphered again and again, each result replacing the next two words,
    // so every step already uses the words replaced before it: 9 blocks refill P, then 4 x 128
    // refill the S-boxes.
    std::uint32_t left = 0;
    std::uint32_t right = 0;
    for (int i = 0; i < kBlowfishPWords; i += 2) {
        EncipherBlock(left, right);
        P_[i] = left;
        P_[i + 1] = right;
    }
    for (auto& box : S_) {
        for (int i = 0; i < kBlowfishSBoxWords; i += 2) {
            EncipherBlock(left, right);
            box[i] = left;
            box[i + 1] = right;
        }
    }
}

void BlowfishCipher::EncipherBlock(std::uint32_t& left, std::uint32_t& right) const
{
    // Two rounds per step, so the halves never need swapping.
    std::uint32_t l = left;
    std::uint32_t r = right;
    for (int i = 0; i < 16; i += 2) {
        l ^= P_[i];
        r ^= F(l);
        r ^= P_[i + 1];
        l ^= F(r);
    }
    // The crossed assignment undoes the swap of the last round and whitens the halves with P[17]
    // and P[16].
    left = r ^ P_[17];
    right = l ^ P_[16];
}

void BlowfishCipher::DecipherBlock(std::uint32_t& left, std::uint32_t& right) const
{
    std::uint32_t l = left;
    std::uint32_t r = right;
    // The same rounds with the P words taken from P[17] down to P[2], then P[0] and P[1], which
    // undoes EncipherBlock.
    for (int i = 17; i > 1; i -= 2) {
        l ^= P_[i];
        r ^= F(l);
        r ^= P_[i - 1];
        l ^= F(r);
    }
    left = r ^ P_[0];
    right = l ^ P_[1];
}

bool BlowfishCipher::SetKey(const char* key, int length)
{
    if (key == nullptr || length <= 0 || length > kMaxKeyBytes) {
        return false;
    }
    // The reset comes only after the checks, so a refused key leaves the previous tables in use.
    ResetTables();
    ExpandKey(key, length);
    return true;
}

void BlowfishCipher::ResetTables()
{
    std::memcpy(P_, kBlowfishInitialP, sizeof P_);
    std::memcpy(S_, kBlowfishInitialS, sizeof S_);
}

bool BlowfishCipher::EncipherBuffer(char* buffer, int length) const
{
    if (length < 0 || length % kBlockBytes != 0 || (buffer == nullptr && length > 0)) {
        return false;
    }
    for (int i = 0; i < length; i += kBlockBytes) {
        std::uint32_t left = loadLittleEndian(buffer + i);
        std::uint32_t right = loadLittleEndian(buffer + i + 4);
        EncipherBlock(left, right);
        storeLittleEndian(buffer + i, left);
        storeLittleEndian(buffer + i + 4, right);
    }
    return true;
}

bool BlowfishCipher::DecipherBuffer(char* buffer, int length) const
{
    if (length < 0 || length % kBlockBytes != 0 || (buffer == nullptr && length > 0)) {
        return false;
    }
    for (int i = 0; i < length; i += kBlockBytes) {
        std::uint32_t left = loadLittleEndian(buffer + i);
        std::uint32_t right = loadLittleEndian(buffer + i + 4);
        DecipherBlock(left, right);
        storeLittleEndian(buffer + i, left);
        storeLittleEndian(buffer + i + 4, right);
    }
    return true;
}

void BlowfishCipher::SetKeyText(const char* key)
{
    copyKeyField(keyText_, key);
}

void BlowfishCipher::SetData(char* data, int capacity, int dataLength)
{
    data_ = data;
    // With a null buffer the capacity is 0, so both text operations refuse it, even at length 0,
    // which still needs a byte for the NUL.
    dataCapacity_ = data == nullptr ? 0 : capacity;
    dataLength_ = dataLength;
}

bool BlowfishCipher::UseKeyText()
{
    if (std::strcmp(keyText_, loadedKey_) == 0) {
        return true;
    }
    // The loaded key only follows a key that took. Were it copied before the
    // schedule ran, a refused key would look loaded at the next call and the
    // data would go out under the tables of the previous key.
    if (!SetKey(keyText_, static_cast<int>(std::strlen(keyText_)))) {
        return false;
    }
    std::memcpy(loadedKey_, keyText_, sizeof loadedKey_);
    return true;
}

bool BlowfishCipher::EncipherToHex()
{
    if (!UseKeyText()) {
        return false;
    }
    const int length = dataLength_;
    // A length off the block size would put plain bytes on the wire as hex.
    if (length < 0 || length % kBlockBytes != 0 || 2LL * length + 1 > dataCapacity_) {
        return false;
    }
    EncipherBuffer(data_, length);
    // Backwards, so every byte is read before its place is written over.
    auto* bytes = reinterpret_cast<unsigned char*>(data_);
    for (int i = length - 1; i >= 0; --i) {
        // Byte i goes to places 2i and 2i+1, never below i, so nothing that is still unread gets
        // overwritten.
        const unsigned char b = bytes[i];
        data_[2 * i] = kHexAlphabet[b >> 4];
        data_[2 * i + 1] = kHexAlphabet[b & 0x0f];
    }
    data_[2 * length] = '\0';
    return true;
}

bool BlowfishCipher::DecipherFromHex()
{
    if (!UseKeyText()) {
        return false;
    }
    const int length = dataLength_;
    // The hex text fills 2 x length bytes, and the NUL goes at index length; both must fit in the
    // capacity.
    if (length < 0 || 2LL * length > dataCapacity_ || length + 1 > dataCapacity_) {
        return false;
    }
    const auto* chars = reinterpret_cast<const unsigned char*>(data_);
    for (int i = 0; i < length; ++i) {
        // Forward order works here, since output place i never passes the input places 2i and 2i+1
        // that are still to be read.
        const int value = 16 * kHexValues[chars[2 * i]] + kHexValues[chars[2 * i + 1]];
        data_[i] = static_cast<char>(value & 0xff);
    }
    data_[length] = '\0';
    // The block-size check in DecipherBuffer is what makes the result false, after the bytes were
    // already decoded in place.
    return DecipherBuffer(data_, length);
}

int BlowfishCipher::CutAtNul(int capacity, const char* buffer)
{
    if (buffer == nullptr || capacity <= 0) {
        return 0;
    }
    const void* nul = std::memchr(buffer, '\0', static_cast<std::size_t>(capacity));
    return nul == nullptr ? capacity : static_cast<int>(static_cast<const char*>(nul) - buffer);
}

} // namespace pinwell::net
