#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <optional>
#include <vector>

namespace pinwell::platform {

// The parsed settings file: sections named after subkeys ("" for the main
// key, "Email", "WindowSettings/GeneralError"), each holding named text
// values. Section and value names compare without regard to letter case; a
// value keeps the spelling it was first written with.
//
// On disk it is UTF-8 text, one "Name=Value" per line, values of the main key
// first, then "[Subkey]" headers. Backslash escapes (\\ \n \r \t \xHH) keep
// line breaks, control characters, "=" in names, "]" in section names and
// leading or trailing blanks intact, so any text round-trips. Lines that do not
// parse are skipped, so a damaged file still yields every value it holds.
class SettingsDocument
{
public:
    static SettingsDocument parse(const QByteArray& text);
    QByteArray serialize() const;

    // nullopt when the value does not exist.
    std::optional<QString> value(const QString& subkey, const QString& name) const;

    // Both return whether the document changed.
    bool setValue(const QString& subkey, const QString& name, const QString& value);
    bool removeValue(const QString& subkey, const QString& name);

    // "WindowSettings\\X", "/WindowSettings//X/" and "WindowSettings/X" name
    // one subkey.
    static QString normalizeSubkey(const QString& subkey);

private:
    struct Entry
    {
        QString name;
        QString value;
    };
    struct Section
    {
        QString name;
        std::vector<Entry> entries;
        QHash<QString, qsizetype> index; // case-folded name -> position in entries
    };

    const Section* findSection(const QString& subkey) const;
    Section& sectionFor(const QString& subkey);

    std::vector<Section> sections_;
    QHash<QString, qsizetype> index_; // case-folded subkey -> position in sections_
};

} // namespace pinwell::platform
