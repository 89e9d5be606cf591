#include "net/CipherText.h"

#include "net/BlowfishCipher.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace pinwell::net {

namespace {

// Length of the text up to its first NUL and without trailing blanks.
qsizetype textLength(const char* text, qsizetype size)
{
    const void* nul = size > 0 ? std::memchr(text, '\0', static_cast<std::size_t>(size)) : nullptr;
    qsizetype n = nul == nullptr ? size : static_cast<const char*>(nul) - text;
    while (n > 0 && text[n - 1] == ' ') {
        --n;
    }
    return n;
}

} // namespace

bool CipherText(int mode, int capacity, QByteArray& text)
{
    const bool decipher = mode == kCipherDecipher;
    const qsizetype n = textLength(text.constData(), text.size());
    // The work buffer must hold the hex text and its NUL (enciphering) or the
    // text and the NUL put after it (deciphering); a longer text is refused
    // here rather than written past the buffer.
    const qsizetype limit = decipher ? kCipherWorkBufferSize - 1 : kCipherMaxPlainLength;
    if (capacity < 1 || n > limit) {
        text.clear();
        return false;
    }

    auto work = std::make_unique<char[]>(kCipherWorkBufferSize);
    std::memset(work.get(), ' ', kCipherWorkBufferSize);
    std::memcpy(work.get(), text.constData(), static_cast<std::size_t>(n));

    auto cipher = std::make_unique<BlowfishCipher>();
    cipher->SetKeyText(BlowfishCipher::kMessageKey);
    const int length = static_cast<int>(n);
    bool transformed = false;
    if (!decipher) {
        // One to eight NULs always follow the text, so the receiver finds its end.
        const int dataLength =
            length - length % BlowfishCipher::kBlockBytes + BlowfishCipher::kBlockBytes;
        std::memset(work.get() + length, 0, static_cast<std::size_t>(dataLength - length));
        cipher->SetData(work.get(), kCipherWorkBufferSize, dataLength);
        transformed = cipher->EncipherToHex();
        if (!transformed) {
            text.clear();
            return false;
        }
    } else {
        work[length] = '\0';
        cipher->SetData(work.get(), kCipherWorkBufferSize, length / 2);
        transformed = cipher->DecipherFromHex();
    }

    int resultLength = BlowfishCipher::CutAtNul(kCipherWorkBufferSize, work.get());
    while (resultLength > 0 && work[resultLength - 1] == ' ') {
        --resultLength;
    }
    resultLength = std::min(resultLength, capacity - 1);
    text = QByteArray(work.get(), resultLength);
    return transformed;
}

} // namespace pinwell::net
