#pragma once

#include "net/BlowfishTables.h"

#include <cstdint>

namespace pinwell::net {

// Blowfish (16 rounds, standard key schedule) with the byte layout and the
// hexadecimal text form that notes travel in between two copies of Pinwell.
//
// Blocks are read little-endian: bytes 0-3 are the left word with byte 0 the
// lowest, bytes 4-7 the right word. Both ends of the wire depend on that, so it
// must never follow the big-endian layout of other Blowfish libraries.
//
// The text operations (EncipherToHex, DecipherFromHex) work on a caller's
// buffer handed over with SetData, and use the key in KeyText: when it differs
// from the key the tables were built from, the tables are rebuilt first.
class BlowfishCipher final
{
public:
    static constexpr int kKeyFieldSize = 32; // 31 characters and the NUL
    static constexpr int kMaxKeyBytes = 56;
    static constexpr int kBlockBytes = 8;
    static constexpr char kHexAlphabet[] = "0123456789ABCDEF";
    // The only key that data is ever enciphered with, on both sides of the wire.
    static constexpr char kMessageKey[] = "q5t-";
    // Loaded by the constructor so that the tables are never left unkeyed; the
    // key fields hold 31 characters, so its last character is never used.
    static constexpr char kDefaultKey[] = "Pw7RkT2mZq9VxL4nHc8JdB3sYf6GtA5e";

    BlowfishCipher();
    virtual ~BlowfishCipher();
    BlowfishCipher(const BlowfishCipher&) = delete;
    BlowfishCipher& operator=(const BlowfishCipher&) = delete;

    // Blowfish F of the word x.
    virtual std::uint32_t RoundFunction(std::uint32_t x) const;
    // The standard key schedule on top of the current tables (call ResetTables
    // first). Does nothing for a missing key or a length of 0 or less.
    virtual void ExpandKey(const char* key, int length);
    virtual void EncipherBlock(std::uint32_t& left, std::uint32_t& right) const;
    virtual void DecipherBlock(std::uint32_t& left, std::uint32_t& right) const;

    // Rebuilds the tables from the constants and the key. Refuses, changing
    // nothing, a missing key and lengths of 0 or less or above kMaxKeyBytes.
    bool SetKey(const char* key, int length);
    void ResetTables();

    // Electronic codebook over length bytes in place. Refuse, changing nothing,
    // a length that is negative or not a multiple of 8.
    bool EncipherBuffer(char* buffer, int length) const;
    bool DecipherBuffer(char* buffer, int length) const;

    // The key for the next text operation: its first 31 characters, up to a NUL.
    void SetKeyText(const char* key);
    const char* KeyText() const { return keyText_; }
    const char* LoadedKey() const { return loadedKey_; }

    // The buffer of capacity bytes that the next text operation works on, and
    // the number of bytes it processes (data bytes; the hex text is twice that).
    void SetData(char* data, int capacity, int dataLength);
    char* Data() const { return data_; }
    int DataLength() const { return dataLength_; }

    // Enciphers DataLength bytes of Data and writes their upper-case hex text,
    // high half of each byte first, over the start of Data, followed by a NUL.
    // Returns false, changing no data, when the key is refused, when DataLength
    // is not a multiple of 8, or when the hex text and its NUL do not fit.
    bool EncipherToHex();
    // Turns the 2 x DataLength hex characters at Data into DataLength bytes
    // followed by a NUL, then deciphers them. A character outside the alphabet
    // counts -1, so its byte comes out wrong. When DataLength is not a multiple
    // of 8 the decoded bytes stay undeciphered and the result is false. Returns
    // false without touching Data when the key is refused or Data is too small.
    bool DecipherFromHex();

    // The length of the text in buffer when it is cut at its first NUL: the
    // index of the first NUL among the first capacity bytes, or capacity.
    static int CutAtNul(int capacity, const char* buffer);

private:
    std::uint32_t F(std::uint32_t x) const
    {
        return ((S_[0][x >> 24] + S_[1][(x >> 16) & 0xff]) ^ S_[2][(x >> 8) & 0xff]) +
               S_[3][x & 0xff];
    }
    // Applies the key-change rule before a text operation.
    bool UseKeyText();

    std::uint32_t P_[kBlowfishPWords];
    std::uint32_t S_[kBlowfishSBoxes][kBlowfishSBoxWords];
    char keyText_[kKeyFieldSize];
    char loadedKey_[kKeyFieldSize];
    char* data_;
    int dataCapacity_;
    std::int32_t dataLength_;
};

} // namespace pinwell::net
