#pragma once

#include <QByteArray>

namespace pinwell::net {

inline constexpr int kCipherEncipher = 1;
inline constexpr int kCipherDecipher = 2;
// The work buffer of one call. The hex text takes two characters a byte, so it
// bounds a text to be enciphered to kCipherMaxPlainLength characters (after
// padding 24,992 bytes, 49,984 hex characters and their NUL).
inline constexpr int kCipherWorkBufferSize = 50000;
inline constexpr int kCipherMaxPlainLength = 24991;

// Enciphers (any mode but kCipherDecipher) or deciphers (kCipherDecipher) text
// in place with Blowfish in electronic-codebook mode under the message key.
//
// Enciphering: the text up to its first NUL, without trailing blanks, is
// followed by 1 to 8 NUL bytes to a whole number of blocks and becomes upper-
// case hex text, 16 characters a block. Deciphering reverses it: the padding
// NULs end the text, and trailing blanks are dropped. The result is cut to
// capacity - 1 bytes.
//
// Returns true when the text was transformed. False means:
// - the text does not fit the work buffer (more than kCipherMaxPlainLength
//   characters to encipher, more than kCipherWorkBufferSize - 1 to decipher)
//   or capacity is below 1: text is emptied, so a refused text can never pass
//   for its own ciphertext;
// - a hex text whose decoded length is not a multiple of 8: text holds the
//   decoded bytes undeciphered, up to their first NUL.
// Hex characters outside "0123456789ABCDEF" count -1 and garble their byte
// without making the result false.
bool CipherText(int mode, int capacity, QByteArray& text);

} // namespace pinwell::net
