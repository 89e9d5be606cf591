// Throughput of the note cipher on the longest text it takes (24,991
// characters), beside OpenSSL's Blowfish in ECB on the same bytes.
//
// BM_CipherText*: one whole call each, as the network code makes it: work
// buffer, two key schedules, the block work and the hex text.
// BM_Blowfish* and BM_OpenSSL*: the block work alone on the 24,992 padded
// bytes, with the key schedule done once outside the loop.

// OpenSSL 3 marks the low-level Blowfish calls deprecated; they are what we
// compare against.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "net/BlowfishCipher.h"
#include "net/CipherText.h"

#include <QByteArray>
#include <benchmark/benchmark.h>
#include <cstring>
#include <openssl/blowfish.h>
#include <random>
#include <vector>

using pinwell::net::BlowfishCipher;
using pinwell::net::CipherText;
using pinwell::net::kCipherDecipher;
using pinwell::net::kCipherEncipher;
using pinwell::net::kCipherMaxPlainLength;
using pinwell::net::kCipherWorkBufferSize;

namespace {

constexpr int kPaddedLength = kCipherMaxPlainLength + 1; // 24,992: one NUL of padding

QByteArray sampleText()
{
    std::mt19937 random(7);
    std::uniform_int_distribution<int> letter('a', 'z');
    QByteArray text(kCipherMaxPlainLength, ' ');
    for (char& c : text) {
        c = static_cast<char>(letter(random));
    }
    return text;
}

std::vector<char> paddedSample()
{
    const QByteArray text = sampleText();
    std::vector<char> bytes(kPaddedLength, '\0');
    std::memcpy(bytes.data(), text.constData(), static_cast<std::size_t>(text.size()));
    return bytes;
}

void reverseHalves(unsigned char* block)
{
    std::swap(block[0], block[3]);
    std::swap(block[1], block[2]);
    std::swap(block[4], block[7]);
    std::swap(block[5], block[6]);
}

void setOpenSslKey(BF_KEY& key)
{
    BF_set_key(&key, static_cast<int>(std::strlen(BlowfishCipher::kMessageKey)),
               reinterpret_cast<const unsigned char*>(BlowfishCipher::kMessageKey));
}

// Both implementations must agree before their speeds are worth comparing:
// OpenSSL reads blocks big-endian, so each half is reversed around its call.
bool sameAsOpenSsl()
{
    std::vector<char> ours = paddedSample();
    BlowfishCipher cipher;
    cipher.SetKey(BlowfishCipher::kMessageKey,
                  static_cast<int>(std::strlen(BlowfishCipher::kMessageKey)));
    cipher.EncipherBuffer(ours.data(), kPaddedLength);

    std::vector<char> theirs = paddedSample();
    BF_KEY key;
    setOpenSslKey(key);
    for (int i = 0; i < kPaddedLength; i += 8) {
        auto* block = reinterpret_cast<unsigned char*>(theirs.data() + i);
        reverseHalves(block);
        BF_ecb_encrypt(block, block, &key, BF_ENCRYPT);
        reverseHalves(block);
    }
    return ours == theirs;
}

void BM_CipherTextEncipher(benchmark::State& state)
{
    const QByteArray text = sampleText();
    for (auto _ : state) {
        QByteArray buffer = text;
        buffer.detach();
        CipherText(kCipherEncipher, kCipherWorkBufferSize, buffer);
        benchmark::DoNotOptimize(buffer.constData());
    }
    state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_CipherTextEncipher);

void BM_CipherTextDecipher(benchmark::State& state)
{
    const QByteArray text = sampleText();
    QByteArray hex = text;
    CipherText(kCipherEncipher, kCipherWorkBufferSize, hex);
    for (auto _ : state) {
        QByteArray buffer = hex;
        buffer.detach();
        CipherText(kCipherDecipher, kCipherWorkBufferSize, buffer);
        benchmark::DoNotOptimize(buffer.constData());
        if (buffer.size() != text.size()) {
            state.SkipWithError("deciphered text differs in length");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_CipherTextDecipher);

void BM_BlowfishEcbEncipher(benchmark::State& state)
{
    if (!sameAsOpenSsl()) {
        state.SkipWithError("our output differs from OpenSSL's");
        return;
    }
    std::vector<char> bytes = paddedSample();
    BlowfishCipher cipher;
    cipher.SetKey(BlowfishCipher::kMessageKey,
                  static_cast<int>(std::strlen(BlowfishCipher::kMessageKey)));
    for (auto _ : state) {
        cipher.EncipherBuffer(bytes.data(), kPaddedLength);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kPaddedLength);
}
BENCHMARK(BM_BlowfishEcbEncipher);

void BM_BlowfishEcbDecipher(benchmark::State& state)
{
    std::vector<char> bytes = paddedSample();
    BlowfishCipher cipher;
    cipher.SetKey(BlowfishCipher::kMessageKey,
                  static_cast<int>(std::strlen(BlowfishCipher::kMessageKey)));
    for (auto _ : state) {
        cipher.DecipherBuffer(bytes.data(), kPaddedLength);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kPaddedLength);
}
BENCHMARK(BM_BlowfishEcbDecipher);

void runOpenSsl(benchmark::State& state, int direction)
{
    std::vector<char> bytes = paddedSample();
    BF_KEY key;
    setOpenSslKey(key);
    for (auto _ : state) {
        for (int i = 0; i < kPaddedLength; i += 8) {
            auto* block = reinterpret_cast<unsigned char*>(bytes.data() + i);
            BF_ecb_encrypt(block, block, &key, direction);
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kPaddedLength);
}

void BM_OpenSslEcbEncipher(benchmark::State& state)
{
    runOpenSsl(state, BF_ENCRYPT);
}
BENCHMARK(BM_OpenSslEcbEncipher);

void BM_OpenSslEcbDecipher(benchmark::State& state)
{
    runOpenSsl(state, BF_DECRYPT);
}
BENCHMARK(BM_OpenSslEcbDecipher);

// What a whole call adds to the blocks: a cipher object keyed as CipherText
// keys it, first with the default key, then with the message key.
void BM_BlowfishObjectKeyedTwice(benchmark::State& state)
{
    for (auto _ : state) {
        BlowfishCipher cipher;
        cipher.SetKey(BlowfishCipher::kMessageKey,
                      static_cast<int>(std::strlen(BlowfishCipher::kMessageKey)));
        benchmark::DoNotOptimize(&cipher);
    }
}
BENCHMARK(BM_BlowfishObjectKeyedTwice);

void BM_OpenSslKeySchedule(benchmark::State& state)
{
    for (auto _ : state) {
        BF_KEY key;
        setOpenSslKey(key);
        benchmark::DoNotOptimize(&key);
    }
}
BENCHMARK(BM_OpenSslKeySchedule);

} // namespace

BENCHMARK_MAIN();
