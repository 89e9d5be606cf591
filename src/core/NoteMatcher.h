#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <array>
#include <vector>

// Looks for one text in notes: in the stored UTF-8 bytes of a note's text and
// in titles, without turning whole texts into QStrings. Used by the search of
// the Manage notes window and by the find walk of the control window.
//
// The needle loses its trailing blanks; a blank needle is found everywhere.
// Folding compares code point by code point after simple Unicode case
// folding ("été" finds "ÉTÉ", the Kelvin sign finds "k"); exact compares the
// bytes. Bytes that are not UTF-8 (the tab markers FC FB and FD of the stored
// text) never match anything, so a needle is never found across them.
namespace pinwell {

class NoteMatcher
{
public:
    enum class Case { Fold, Exact };

    explicit NoteMatcher(const QString& needle, Case mode = Case::Fold);

    bool isBlank() const { return m_blank; }

    // Whether the needle occurs in the UTF-8 text.
    bool contains(QByteArrayView utf8) const;
    bool contains(const QByteArray& utf8) const { return contains(QByteArrayView(utf8)); }
    bool contains(const QString& text) const { return contains(QByteArrayView(text.toUtf8())); }
    // Whether it occurs in a stored note text: every tab's text and name; the
    // sound header "![[path]" in front is not part of what the user wrote and
    // is not searched.
    bool containsInNoteText(QByteArrayView stored) const;

private:
    bool foldedAt(const unsigned char* p, const unsigned char* end) const;

    bool m_blank = true;
    bool m_byBytes = true; // plain byte search of m_bytes
    QByteArray m_bytes;
    std::vector<char32_t> m_folded;
    // Bytes that can begin a character whose folding is the needle's first.
    std::array<bool, 256> m_startByte{};
};

} // namespace pinwell
