/*
 * Compares a typed password with a stored one as 20-character fields, code point by code point and
 * without regard to case.
 */
#include "notes/NotePassword.h"

#include <QChar>
#include <QList>
#include <vector>

namespace pinwell::notes {

namespace {

// The text as characters (code points), without trailing blanks.
std::vector<char32_t> characters(const QString& text)
{
    std::vector<char32_t> out;
    out.reserve(size_t(text.size()));
    for (const char32_t c : text.toUcs4())
        out.push_back(c);
    // Only U+0020 blanks are stripped; tabs and other spaces count as characters.
    while (!out.empty() && out.back() == U' ')
        out.pop_back();
    return out;
}

} // namespace

bool passwordMatches(const QString& typed, const QString& stored)
{
    const std::vector<char32_t> t = characters(typed);
    std::vector<char32_t> s = characters(stored);

    if (t.size() > size_t(PasswordLength))
        return false;
    if (s.size() > size_t(PasswordLength)) {
        // Cutting can expose blanks that sat inside the stored value: "abc", 17 blanks and "x"
        // becomes "abc".
        s.resize(size_t(PasswordLength));
        while (!s.empty() && s.back() == U' ')
            s.pop_back();
    }
    if (t.size() != s.size())
        return false;
    for (size_t i = 0; i < t.size(); ++i) {
        if (QChar::toUpper(t[i]) != QChar::toUpper(s[i]))
            return false;
    }
    return true;
}

} // namespace pinwell::notes
