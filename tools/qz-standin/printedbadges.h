#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>

// Keeps every printed badge as a PDF file, so that a demo shows what would have come out of the
// label printers.
namespace lumbra::qzstandin {

// Text made safe as part of a file name: no path separators, no control characters, runs of blanks
// as one space, at most 60 characters.
QString fileNamePart(const QString &text);

// "2026-06-15 09.30.05.123 - Printer - Person.pdf"; without a person, the part is left out. The
// time comes first, so that a folder listing is in printing order.
QString printedBadgeFileName(const QString &printer, const QDateTime &at, const QString &person);

// The badge holder's name from the word boxes that `pdftotext -bbox-layout` writes: the text of the
// largest lines (the name is the badge's largest text; a long name takes two lines of that size).
// A line's size is its height, or its width on a rotated badge, whose lines run down the page.
QString largestText(const QString &bboxLayout);

// Writes each accepted job into one folder. The holder's name is read from the PDF's text with
// pdftotext; when that fails, the file is still written, without a name.
class BadgeSaver : public QObject {
    Q_OBJECT
public:
    explicit BadgeSaver(QString folder, QObject *parent = nullptr);

    bool makeFolder() const;
    void save(const QString &printer, const QByteArray &pdf);
    // Badges taken whose file is not written yet.
    int pending() const { return m_pending; }

Q_SIGNALS:
    void saved(const QString &path);
    void failed(const QString &message);

private:
    void write(const QString &printer, const QDateTime &at, const QString &person, const QByteArray &pdf);

    QString m_folder;
    int m_pending = 0;
};

} // namespace lumbra::qzstandin
