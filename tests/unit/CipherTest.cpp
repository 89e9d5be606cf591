#include "net/BlowfishCipher.h"
#include "net/CipherText.h"

#include <QByteArray>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

using pinwell::net::BlowfishCipher;
using pinwell::net::CipherText;
using pinwell::net::kCipherDecipher;
using pinwell::net::kCipherEncipher;
using pinwell::net::kCipherMaxPlainLength;
using pinwell::net::kCipherWorkBufferSize;

namespace {

constexpr int kCapacity = 50000;

std::string fromHex(const char* hex)
{
    std::string bytes;
    for (std::size_t i = 0; hex[i] != '\0' && hex[i + 1] != '\0'; i += 2) {
        bytes.push_back(static_cast<char>(std::stoi(std::string(hex + i, 2), nullptr, 16)));
    }
    return bytes;
}

std::uint32_t bigEndianWord(const std::string& bytes, std::size_t at)
{
    std::uint32_t w = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        w = (w << 8) | static_cast<unsigned char>(bytes[at + i]);
    }
    return w;
}

// The published vectors load a block big-endian: byte 0 is the high byte of
// the left word. Our wire layout loads it little-endian: byte 0 is the low
// byte. The same pair of words therefore sits in our buffer with each 4-byte
// half in reverse order, so reversing both halves of a published block gives
// the bytes we must read and write for it.
std::string toWireLayout(std::string block)
{
    std::swap(block[0], block[3]);
    std::swap(block[1], block[2]);
    std::swap(block[4], block[7]);
    std::swap(block[5], block[6]);
    return block;
}

QByteArray encipher(const QByteArray& text, int capacity = kCapacity)
{
    QByteArray t = text;
    CipherText(kCipherEncipher, capacity, t);
    return t;
}

QByteArray decipher(const QByteArray& hex, int capacity = kCapacity)
{
    QByteArray t = hex;
    CipherText(kCipherDecipher, capacity, t);
    return t;
}

bool isUpperHex(const QByteArray& text)
{
    for (char c : text) {
        if (std::strchr(BlowfishCipher::kHexAlphabet, c) == nullptr || c == '\0') {
            return false;
        }
    }
    return true;
}

struct Vector
{
    const char* key;
    const char* plain;
    const char* cipher;
};

// Eric Young's ECB test table for Blowfish, as published (big-endian blocks).
const Vector kEcbVectors[] = {
    {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
    {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
    {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
    {"1111111111111111", "1111111111111111", "2466DD878B963C9D"},
    {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
    {"1111111111111111", "0123456789ABCDEF", "7D0CC630AFDA1EC7"},
    {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
    {"7CA110454A1A6E57", "01A1D6D039776742", "59C68245EB05282B"},
    {"0131D9619DC1376E", "5CD54CA83DEF57DA", "B1B8CC0B250F09A0"},
    {"07A1133E4A0B2686", "0248D43806F67172", "1730E5778BEA1DA4"},
    {"3849674C2602319E", "51454B582DDF440A", "A25E7856CF2651EB"},
    {"04B915BA43FEB5B6", "42FD443059577FA2", "353882B109CE8F1A"},
    {"0113B970FD34F2CE", "059B5E0851CF143A", "48F4D0884C379918"},
    {"0170F175468FB5E6", "0756D8E0774761D2", "432193B78951FC98"},
    {"43297FAD38E373FE", "762514B829BF486A", "13F04154D69D1AE5"},
    {"07A7137045DA2A16", "3BDD119049372802", "2EEDDA93FFD39C79"},
    {"04689104C2FD3B2F", "26955F6835AF609A", "D887E0393C2DA6E3"},
    {"37D06BB516CB7546", "164D5E404F275232", "5F99D04F5B163969"},
    {"1F08260D1AC2465E", "6B056E18759F5CCA", "4A057A3B24D3977B"},
    {"584023641ABA6176", "004BD6EF09176062", "452031C1E4FADA8E"},
    {"025816164629B007", "480D39006EE762F2", "7555AE39F59B87BD"},
    {"49793EBC79B3258F", "437540C8698F3CFA", "53C55F9CB49FC019"},
    {"4FB05E1515AB73A7", "072D43A077075292", "7A8E7BFA937E89A3"},
    {"49E95D6D4CA229BF", "02FE55778117F12A", "CF9C5D7A4986ADB5"},
    {"018310DC409B26D6", "1D9D5C5018F728C2", "D1ABB290658BC778"},
    {"1C587F1C13924FEF", "305532286D6F295A", "55CB3774D13EF201"},
    {"0101010101010101", "0123456789ABCDEF", "FA34EC4847B268B2"},
    {"1F1F1F1F0E0E0E0E", "0123456789ABCDEF", "A790795108EA3CAE"},
    {"E0FEE0FEF1FEF1FE", "0123456789ABCDEF", "C39E072D9FAC631D"},
    {"0000000000000000", "FFFFFFFFFFFFFFFF", "014933E0CDAFF6E4"},
    {"FFFFFFFFFFFFFFFF", "0000000000000000", "F21E9A77B71C49BC"},
    {"0123456789ABCDEF", "0000000000000000", "245946885754369A"},
    {"FEDCBA9876543210", "FFFFFFFFFFFFFFFF", "6B5C5A9C5D9E0A5A"},
};

// The same author's key-length table: the first n bytes of one 24-byte key
// enciphering FEDCBA9876543210. It exercises the wrap-around of the key bytes
// in the schedule for every length from 1 to 24.
const char* const kLongKey = "F0E1D2C3B4A5968778695A4B3C2D1E0F0011223344556677";
const char* const kKeyLengthCiphers[] = {
    "F9AD597C49DB005E", "E91D21C1D961A6D6", "E9C2B70A1BC65CF3", "BE1E639408640F05",
    "B39E44481BDB1E6E", "9457AA83B1928C0D", "8BB77032F960629D", "E87A244E2CC85E82",
    "15750E7A4F4EC577", "122BA70B3AB64AE0", "3A833C9AFFC537F6", "9409DA87A90F6BF2",
    "884F80625060B8B4", "1F85031C19E11968", "79D9373A714CA34F", "93142887EE3BE15C",
    "03429E838CE2D14B", "A4299E27469FF67B", "AFD5AED1C1BC96A8", "10851C0E3858DA9F",
    "E6F51ED79B9DB21F", "64A6E14AFD36B46F", "80C7D7D45A5479AD", "05044B62FA52D080",
};

void expectVector(const std::string& key, const std::string& plain, const std::string& cipher)
{
    BlowfishCipher bf;
    ASSERT_TRUE(bf.SetKey(key.data(), static_cast<int>(key.size())));

    // Words: the published block read big-endian.
    std::uint32_t left = bigEndianWord(plain, 0);
    std::uint32_t right = bigEndianWord(plain, 4);
    bf.EncipherBlock(left, right);
    EXPECT_EQ(left, bigEndianWord(cipher, 0));
    EXPECT_EQ(right, bigEndianWord(cipher, 4));
    bf.DecipherBlock(left, right);
    EXPECT_EQ(left, bigEndianWord(plain, 0));
    EXPECT_EQ(right, bigEndianWord(plain, 4));

    // Bytes: the same block through the wire layout, twice, to show that each
    // block of a buffer stands on its own.
    std::string buffer = toWireLayout(plain) + toWireLayout(plain);
    ASSERT_TRUE(bf.EncipherBuffer(buffer.data(), 16));
    EXPECT_EQ(buffer, toWireLayout(cipher) + toWireLayout(cipher));
    ASSERT_TRUE(bf.DecipherBuffer(buffer.data(), 16));
    EXPECT_EQ(buffer, toWireLayout(plain) + toWireLayout(plain));
}

} // namespace

TEST(BlowfishCipherTest, PublishedEcbVectorsThroughWireLayout)
{
    for (const Vector& v : kEcbVectors) {
        SCOPED_TRACE(std::string("key ") + v.key + " plain " + v.plain);
        expectVector(fromHex(v.key), fromHex(v.plain), fromHex(v.cipher));
    }
}

TEST(BlowfishCipherTest, PublishedKeyLengthVectors)
{
    const std::string longKey = fromHex(kLongKey);
    for (std::size_t n = 1; n <= longKey.size(); ++n) {
        SCOPED_TRACE("key length " + std::to_string(n));
        expectVector(longKey.substr(0, n), fromHex("FEDCBA9876543210"),
                     fromHex(kKeyLengthCiphers[n - 1]));
    }
}

TEST(BlowfishCipherTest, RoundFunctionOfFreshTablesMatchesInitialSBoxes)
{
    // F(0) = ((S1[0] + S2[0]) ^ S3[0]) + S4[0] with the untouched tables.
    BlowfishCipher bf;
    bf.ResetTables();
    const auto& s = pinwell::net::kBlowfishInitialS;
    EXPECT_EQ(bf.RoundFunction(0), ((s[0][0] + s[1][0]) ^ s[2][0]) + s[3][0]);
    EXPECT_EQ(bf.RoundFunction(0x01020304u), ((s[0][1] + s[1][2]) ^ s[2][3]) + s[3][4]);
    EXPECT_EQ(pinwell::net::kBlowfishInitialP[0], 0x243f6a88u);
    EXPECT_EQ(pinwell::net::kBlowfishInitialP[1], 0x85a308d3u);
    EXPECT_EQ(s[0][0], 0xd1310ba6u);
    EXPECT_EQ(s[3][255], 0x3ac372e6u);
}

TEST(BlowfishCipherTest, RefusedKeysAndLengthsChangeNothing)
{
    BlowfishCipher bf;
    ASSERT_TRUE(bf.SetKey("q5t-", 4));
    std::uint32_t refLeft = 1, refRight = 2;
    bf.EncipherBlock(refLeft, refRight);

    const std::string longKey(57, 'k');
    EXPECT_FALSE(bf.SetKey(nullptr, 4));
    EXPECT_FALSE(bf.SetKey("q5t-", 0));
    EXPECT_FALSE(bf.SetKey("q5t-", -1));
    EXPECT_FALSE(bf.SetKey(longKey.data(), 57));
    std::uint32_t left = 1, right = 2;
    bf.EncipherBlock(left, right);
    EXPECT_EQ(left, refLeft);
    EXPECT_EQ(right, refRight);
    EXPECT_TRUE(bf.SetKey(longKey.data(), 56));

    char buffer[16] = "abcdefghijklmno";
    for (int length : {-8, 1, 7, 9, 15}) {
        SCOPED_TRACE(length);
        EXPECT_FALSE(bf.EncipherBuffer(buffer, length));
        EXPECT_FALSE(bf.DecipherBuffer(buffer, length));
        EXPECT_STREQ(buffer, "abcdefghijklmno");
    }
}

TEST(BlowfishCipherTest, ConstructorLoadsTheDefaultKey)
{
    BlowfishCipher bf;
    EXPECT_EQ(std::string(bf.KeyText()), std::string(BlowfishCipher::kDefaultKey, 31));
    EXPECT_STREQ(bf.LoadedKey(), bf.KeyText());

    BlowfishCipher keyed;
    ASSERT_TRUE(keyed.SetKey(BlowfishCipher::kDefaultKey, 31));
    std::uint32_t l1 = 5, r1 = 6, l2 = 5, r2 = 6;
    bf.EncipherBlock(l1, r1);
    keyed.EncipherBlock(l2, r2);
    EXPECT_EQ(l1, l2);
    EXPECT_EQ(r1, r2);
}

TEST(BlowfishCipherTest, HexOperationsFollowKeyText)
{
    // Two published vectors whose keys hold no NUL byte, so they can stand in
    // the text key field; expected hex is the cipher block in wire layout.
    const std::string key1 = fromHex("1111111111111111");
    const std::string key2 = fromHex("0123456789ABCDEF");
    const std::string plain = fromHex("1111111111111111"); // same in both layouts
    const char* hex1 = "87DD66249D3C968B";                 // 2466DD87 8B963C9D, halves reversed
    const char* hex2 = "80C3F96196B08122";                 // 61F9C380 2281B096, halves reversed

    BlowfishCipher bf;
    char data[17] = {};
    auto encipherWith = [&](const std::string& key) {
        bf.SetKeyText(key.c_str());
        std::memcpy(data, plain.data(), 8);
        bf.SetData(data, sizeof data, 8);
        EXPECT_TRUE(bf.EncipherToHex());
        EXPECT_STREQ(bf.LoadedKey(), key.c_str());
        return std::string(data);
    };
    EXPECT_EQ(encipherWith(key1), hex1);
    EXPECT_EQ(encipherWith(key2), hex2);
    EXPECT_EQ(encipherWith(key1), hex1);

    // Back from hex under the key that is loaded.
    std::memcpy(data, hex1, 17);
    bf.SetData(data, sizeof data, 8);
    ASSERT_TRUE(bf.DecipherFromHex());
    EXPECT_EQ(std::string(data, 8), plain);
    EXPECT_EQ(data[8], '\0');

    // Too small a buffer for the hex text and its NUL: nothing is written.
    char small[16];
    std::memcpy(small, plain.data(), 8);
    bf.SetData(small, sizeof small, 8);
    EXPECT_FALSE(bf.EncipherToHex());
    EXPECT_EQ(std::string(small, 8), plain);
}

TEST(BlowfishCipherTest, RefusedKeyTextStopsEveryLaterOperation)
{
    // An empty key is refused; it must stay refused on the next call too
    // rather than letting data through under the previous key's tables.
    BlowfishCipher bf;
    bf.SetKeyText("");
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        char data[17] = "ABCDEFGH";
        bf.SetData(data, sizeof data, 8);
        EXPECT_FALSE(bf.EncipherToHex());
        EXPECT_STREQ(data, "ABCDEFGH");
        EXPECT_FALSE(bf.DecipherFromHex());
        EXPECT_STREQ(data, "ABCDEFGH");
    }
    bf.SetKeyText(BlowfishCipher::kMessageKey);
    char data[17] = "ABCDEFGH";
    bf.SetData(data, sizeof data, 8);
    EXPECT_TRUE(bf.EncipherToHex());
    EXPECT_STREQ(data, "0144FA6300B2FDE9"); // first group of "ABCDEFGH" below
}

TEST(BlowfishCipherTest, CutAtNul)
{
    struct Case
    {
        const char* bytes;
        int capacity;
        int expected;
    };
    const Case cases[] = {
        {"abc\0def", 7, 3}, {"\0abc", 4, 0},
        {"abcd", 4, 4},  // no NUL within capacity: the whole buffer
        {"ab\0d", 2, 2}, // a NUL past capacity is never looked at
        {"abc", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(BlowfishCipher::CutAtNul(c.capacity, c.bytes), c.expected);
    }
}

// --- CipherText -----------------------------------------------------------

TEST(CipherTextTest, KnownMessagesUnderTheMessageKey)
{
    // Computed independently with OpenSSL's Blowfish under the key "q5t-",
    // each 4-byte half reversed before and after, as for the published table.
    struct Case
    {
        const char* text;
        const char* hex;
    };
    const Case cases[] = {
        {"", "3FC5F91DBCE1497A"},
        {"ABCDEFGH", "0144FA6300B2FDE93FC5F91DBCE1497A"},
        {"Hello, Pinwell!", "9D00CC472322B40C5D670009BF4A05EB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        QByteArray text(c.text);
        EXPECT_TRUE(CipherText(kCipherEncipher, kCapacity, text));
        EXPECT_EQ(text, QByteArray(c.hex));
        EXPECT_TRUE(CipherText(kCipherDecipher, kCapacity, text));
        EXPECT_EQ(text, QByteArray(c.text));
    }
}

TEST(CipherTextTest, HexLengthIsSixteenPerStartedBlockPlusPadding)
{
    struct Case
    {
        int length;
        int hexLength;
    };
    const Case cases[] = {{0, 16}, {1, 16},  {7, 16},  {8, 32},
                          {9, 32}, {15, 32}, {16, 48}, {kCipherMaxPlainLength, 49984}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        const QByteArray text(c.length, 'x');
        const QByteArray hex = encipher(text);
        EXPECT_EQ(hex.size(), c.hexLength);
        EXPECT_TRUE(isUpperHex(hex));
        EXPECT_EQ(decipher(hex), text);
    }
}

TEST(CipherTextTest, AnyModeButTwoEnciphers)
{
    const QByteArray expected = encipher("note text");
    for (int mode : {0, 1, 3, -1, 99}) {
        SCOPED_TRACE(mode);
        QByteArray text("note text");
        EXPECT_TRUE(CipherText(mode, kCapacity, text));
        EXPECT_EQ(text, expected);
    }
}

TEST(CipherTextTest, TrailingBlanksAreNotEnciphered)
{
    EXPECT_EQ(encipher("abc   "), encipher("abc"));
    EXPECT_EQ(decipher(encipher("abc   ")), QByteArray("abc"));
    // Blanks before and inside the text are part of it.
    EXPECT_EQ(decipher(encipher("  a  b")), QByteArray("  a  b"));
    EXPECT_EQ(encipher("        "), encipher(""));
    // Trailing blanks do not count against the length limit either.
    const QByteArray full = QByteArray(kCipherMaxPlainLength, 'z') + QByteArray(30000, ' ');
    EXPECT_EQ(decipher(encipher(full)), QByteArray(kCipherMaxPlainLength, 'z'));
}

TEST(CipherTextTest, TextEndsAtItsFirstNul)
{
    EXPECT_EQ(encipher(QByteArray("abc\0def", 7)), encipher("abc"));
}

TEST(CipherTextTest, CodebookModeGivesRepeatableEqualGroups)
{
    const QByteArray text("ABCDEFGHABCDEFGHtail");
    const QByteArray hex = encipher(text);
    EXPECT_EQ(encipher(text), hex); // no initial vector
    ASSERT_EQ(hex.size(), 48);
    EXPECT_EQ(hex.mid(0, 16), hex.mid(16, 16));
    EXPECT_NE(hex.mid(16, 16), hex.mid(32, 16));
    // And a whole block of NULs always enciphers the same: the padding of an
    // empty text.
    EXPECT_EQ(encipher("ABCDEFGH").mid(16), encipher(""));
}

TEST(CipherTextTest, UndecipherableInputComesBackDecoded)
{
    // A decoded length off the block size is returned as decoded, up to its
    // first NUL. That also shows the value of a character outside the
    // alphabet: -1, so "0a" spells 16 x 0 - 1 = FFh and "zz" 16 x -1 - 1 = EFh.
    struct Case
    {
        const char* hex;
        QByteArray decoded;
    };
    const Case cases[] = {
        {"41424344", QByteArray("ABCD")},
        {"41420043", QByteArray("AB")},
        {"414", QByteArray("A")}, // an odd last character is dropped
        {"0a0A", QByteArray("\xFF\x0A", 2)},
        {"zzG1", QByteArray("\xEF\xF1", 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hex);
        QByteArray text(c.hex);
        EXPECT_FALSE(CipherText(kCipherDecipher, kCapacity, text));
        EXPECT_EQ(text, c.decoded);
    }
}

TEST(CipherTextTest, LowerCaseHexDigitsAreNotDigits)
{
    const QByteArray text("Lower case must not decode");
    const QByteArray hex = encipher(text);
    ASSERT_NE(hex.toLower(), hex);
    QByteArray lowered = hex.toLower();
    EXPECT_TRUE(CipherText(kCipherDecipher, kCapacity, lowered));
    EXPECT_NE(lowered, text);
}

TEST(CipherTextTest, ResultIsCutToCapacity)
{
    EXPECT_EQ(encipher("abc", 17), encipher("abc"));
    EXPECT_EQ(encipher("abc", 10), encipher("abc").left(9));
    EXPECT_EQ(encipher("abc", 1), QByteArray());
    EXPECT_EQ(decipher(encipher("Hello world"), 4), QByteArray("Hel"));

    QByteArray text("abc");
    EXPECT_FALSE(CipherText(kCipherEncipher, 0, text));
    EXPECT_TRUE(text.isEmpty());
}

TEST(CipherTextTest, RandomTextsRoundTripUpToTheLimit)
{
    std::mt19937 random(20240607);
    std::uniform_int_distribution<int> byte(1, 255);
    std::vector<int> lengths = {
        1, 2, 31, 32, 33, 4095, 12495, 24983, 24984, 24990, kCipherMaxPlainLength};
    std::uniform_int_distribution<int> anyLength(0, kCipherMaxPlainLength);
    for (int i = 0; i < 20; ++i) {
        lengths.push_back(anyLength(random));
    }
    for (int length : lengths) {
        SCOPED_TRACE(length);
        QByteArray text(length, ' ');
        for (char& c : text) {
            c = static_cast<char>(byte(random));
        }
        QByteArray expected = text;
        while (expected.endsWith(' ')) {
            expected.chop(1);
        }
        const QByteArray hex = encipher(text);
        EXPECT_EQ(hex.size(), 16 * (expected.size() / 8 + 1));
        EXPECT_TRUE(isUpperHex(hex));
        EXPECT_EQ(decipher(hex), expected);
    }
}

TEST(CipherTextTest, TextsTooLongForTheWorkBufferAreRefused)
{
    // Enciphering: anything above the limit; deciphering: anything that with
    // its NUL would not fit the work buffer. Under AddressSanitizer these also
    // show that nothing is written past a buffer.
    struct Case
    {
        int mode;
        int length;
    };
    const Case cases[] = {
        {kCipherEncipher, kCipherMaxPlainLength + 1}, {kCipherEncipher, kCipherMaxPlainLength + 8},
        {kCipherEncipher, kCipherWorkBufferSize - 1}, {kCipherEncipher, kCipherWorkBufferSize},
        {kCipherEncipher, 3 * kCipherWorkBufferSize}, {kCipherDecipher, kCipherWorkBufferSize},
        {kCipherDecipher, 3 * kCipherWorkBufferSize},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " length " << c.length);
        QByteArray text(c.length, 'A');
        EXPECT_FALSE(CipherText(c.mode, 3 * kCipherWorkBufferSize, text));
        EXPECT_TRUE(text.isEmpty());
    }

    // The longest hex text that still fits is taken; its decoded length is
    // off the block size, so it comes back decoded rather than deciphered.
    QByteArray longest(kCipherWorkBufferSize - 1, '4');
    EXPECT_FALSE(CipherText(kCipherDecipher, kCapacity, longest));
    EXPECT_EQ(longest, QByteArray((kCipherWorkBufferSize - 1) / 2, 'D'));
}
