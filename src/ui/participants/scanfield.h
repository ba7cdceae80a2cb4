#pragma once

#include "ui/participants/badgeentries.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace lumbra::ui {

// The code in what a handheld scanner (or a person) typed into the search field: the text trimmed,
// or for a link (the QR code of a badge links to the holder's profile) its last path segment.
QString scannedCode(const QString &text);

// The entries of a loaded list by the texts of their ticket ids and participant ids, as a scanner
// types them. Made once per list, so an Enter finds its badge at once in any list size.
class ScanCodeIndex {
public:
    explicit ScanCodeIndex(QList<BadgeEntry> entries = {});

    // The entry whose ticket id is `code`, else the first entry of the participant with that id.
    std::optional<BadgeEntry> find(const QString &code) const;

private:
    QList<BadgeEntry> m_entries;
    QHash<QString, qsizetype> m_byTicket;
    QHash<QString, qsizetype> m_byParticipant;
};

// What the rows show for the search text at the moment of Enter.
struct ShownRows {
    int count = 0;
    const BadgeEntry *first = nullptr;
};

// What Enter in the search field does.
struct ScanFieldAction {
    enum class Kind {
        Nothing, // an empty field
        Print, // print `entry` at once and clear the field
        AskAgain, // `entry` was printed before: ask, and clear the field
        ChooseOne, // the search leaves `matches` rows: say so, print nothing
        Unknown, // no entry for `text`: say so with the bell, print nothing, clear the field
    };
    Kind kind = Kind::Nothing;
    std::optional<BadgeEntry> entry;
    int matches = 0;
    QString text; // the field's text trimmed
};

// A ticket id, participant id or profile link names its entry; otherwise a search that leaves one
// row prints that row.
ScanFieldAction scanFieldAction(const QString &text, const ScanCodeIndex &codes, ShownRows shown,
    const std::function<bool(const BadgeEntry &)> &printed);

} // namespace lumbra::ui
