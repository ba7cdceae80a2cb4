/*
 * Files each printed PDF under a name made of time, printer and person. save() counts the job and
 * pipes the PDF through pdftotext; when that process ends or cannot start, one of two handlers
 * calls write(), which uncounts the job, stores the file and emits saved or failed. largestText()
 * finds the person in the pdftotext output, and fileNamePart() cleans both names. It all runs on
 * the event loop of the saver's thread, so the pending count needs no lock.
 */
#include "qz-standin/printedbadges.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>

#include <algorithm>
#include <cmath>

namespace lumbra::qzstandin {

namespace {

// Counted in UTF-16 units, for printer and person separately: a whole name has at most 23 + 3 + 60
// + 3 + 60 + 4 = 153 units, before any copy number.
constexpr qsizetype MAX_PART_LENGTH = 60;
// Lines within this many points of the tallest one count as the same size.
constexpr double SIZE_TOLERANCE = 0.5;

QString unescapeXml(QString text)
{
    text.replace(QLatin1String("&lt;"), QLatin1String("<"));
    text.replace(QLatin1String("&gt;"), QLatin1String(">"));
    text.replace(QLatin1String("&quot;"), QLatin1String("\""));
    text.replace(QLatin1String("&apos;"), QLatin1String("'"));
    text.replace(QLatin1String("&#39;"), QLatin1String("'"));
    // The ampersand comes last: "&amp;lt;" stands for the text "&lt;", and if it were replaced
    // first, the result would be turned into "<" as well.
    return text.replace(QLatin1String("&amp;"), QLatin1String("&"));
}

} // namespace

QString fileNamePart(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        // Replaced and not dropped, so that "A/B" becomes "A-B" and the words stay apart.
        if (c == QLatin1Char('/') || c == QLatin1Char('\\'))
            out.append(QLatin1Char('-'));
        else if (c.isSpace() || c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            out.append(QLatin1Char(' '));
        else
            out.append(c);
    }
    // Joins the blanks made above and trims the ends: "Ann", a line break, a tab and "Lee" give
    // "Ann Lee". Text of blanks alone becomes empty, and the test below, true for no characters at
    // all, returns it as empty.
    out = out.simplified();
    // A name of dots alone would be read as the folder itself or its parent.
    if (std::all_of(out.cbegin(), out.cend(), [](QChar c) { return c == QLatin1Char('.'); }))
        return {};
    if (out.size() > MAX_PART_LENGTH) {
        // A character outside the basic plane takes two units. If unit 60 is the first half of
        // one, the cut moves to 59, so that no lone half ends the name; trimmed() then removes a
        // blank left at the cut.
        qsizetype cut = MAX_PART_LENGTH;
        if (out.at(cut - 1).isHighSurrogate())
            --cut;
        out = out.left(cut).trimmed();
    }
    return out;
}

QString printedBadgeFileName(const QString &printer, const QDateTime &at, const QString &person)
{
    QStringList parts { at.toString(QStringLiteral("yyyy-MM-dd HH.mm.ss.zzz")) };
    const QString printerPart = fileNamePart(printer);
    // The printer's place is always filled, so the second part of a name is never the person.
    parts.append(printerPart.isEmpty() ? QStringLiteral("printer") : printerPart);
    const QString personPart = fileNamePart(person);
    if (!personPart.isEmpty())
        parts.append(personPart);
    return parts.join(QStringLiteral(" - ")) + QStringLiteral(".pdf");
}

QString largestText(const QString &bboxLayout)
{
    // Captures 1 to 4 are the box's edges and 5 is its words. The lazy match stops at the first
    // closing tag, and the dot has to match line breaks because a line's words stand on several
    // lines.
    static const QRegularExpression linePattern(
        QStringLiteral(
            R"re(<line xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)"[^>]*>(.*?)</line>)re"),
        QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression wordPattern(QStringLiteral(R"re(<word [^>]*>([^<]*)</word>)re"));
    struct Line {
        double width;
        double height;
        QString text;
    };
    QList<Line> lines;
    double across = 0;
    double down = 0;
    for (auto match = linePattern.globalMatch(bboxLayout); match.hasNext();) {
        const QRegularExpressionMatch line = match.next();
        QStringList words;
        for (auto word = wordPattern.globalMatch(line.captured(5)); word.hasNext();)
            words.append(unescapeXml(word.next().captured(1)));
        // A line without words must not take part in the sums or in the search for the largest
        // size.
        if (words.isEmpty())
            continue;
        const Line read { line.captured(3).toDouble() - line.captured(1).toDouble(),
            line.captured(4).toDouble() - line.captured(2).toDouble(), words.join(QLatin1Char(' ')) };
        // The direction is judged over the whole badge. Lines of 120 × 14 and 20 × 24 sum to 140
        // across and 38 down, so the badge is upright and their sizes are 14 and 24.
        across += read.width;
        down += read.height;
        lines.append(read);
    }
    // A rotated badge's lines run down the page: there a line's size is its width, not its height.
    const bool rotated = down > across;
    const auto size = [rotated](const Line &line) { return rotated ? line.width : line.height; };
    double largest = 0;
    for (const Line &line : lines)
        largest = std::max(largest, size(line));
    // Kept in document order: of sizes 24, 23.7 and 12 the first two are joined and the third is
    // left out. Without lines the result is empty, and the file name then has no person.
    QStringList name;
    for (const Line &line : lines)
        if (std::abs(size(line) - largest) <= SIZE_TOLERANCE)
            name.append(line.text);
    return name.join(QLatin1Char(' '));
}

BadgeSaver::BadgeSaver(QString folder, QObject *parent) : QObject(parent), m_folder(std::move(folder)) { }

bool BadgeSaver::makeFolder() const
{
    // Makes missing parent folders too, and also succeeds when the folder exists.
    return QDir().mkpath(m_folder);
}

void BadgeSaver::save(const QString &printer, const QByteArray &pdf)
{
    // Taken now and not in write(), so that the name tells when the job came, however long
    // pdftotext takes.
    const QDateTime at = QDateTime::currentDateTime();
    // Raised before the process starts, because each way out, a failed start included, lowers it
    // in write().
    ++m_pending;
    // pdftotext runs beside the stand-in, so that replies to the client never wait for it.
    auto *reader = new QProcess(this);
    // The handlers hold copies, since the caller's references may be gone when they run. The
    // process is deleted later because it is still emitting its signal.
    connect(reader, &QProcess::finished, this, [this, reader, printer, at, pdf](int code, QProcess::ExitStatus status) {
        const bool read = status == QProcess::NormalExit && code == 0;
        write(printer, at, read ? largestText(QString::fromUtf8(reader->readAllStandardOutput())) : QString(), pdf);
        reader->deleteLater();
    });
    connect(reader, &QProcess::errorOccurred, this, [this, reader, printer, at, pdf](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return; // the finished signal follows
        write(printer, at, QString(), pdf);
        reader->deleteLater();
    });
    reader->start(
        QStringLiteral("pdftotext"), { QStringLiteral("-bbox-layout"), QStringLiteral("-"), QStringLiteral("-") });
    // QProcess keeps the data until the program can take it, and closes the channel only after the
    // last byte. pdftotext needs that end of input to finish.
    reader->write(pdf);
    reader->closeWriteChannel();
}

void BadgeSaver::write(const QString &printer, const QDateTime &at, const QString &person, const QByteArray &pdf)
{
    --m_pending;
    const QDir folder(m_folder);
    const QString name = printedBadgeFileName(printer, at, person);
    // If the name is taken, the loop below swaps the four characters ".pdf" for " (2).pdf", then "
    // (3).pdf", until one is free.
    QString path = folder.filePath(name);
    // Two badges of one person on one printer within a millisecond keep both files.
    for (int copy = 2; QFile::exists(path); ++copy)
        path = folder.filePath(name.chopped(4) + QStringLiteral(" (%1).pdf").arg(copy));
    // Writes to a temporary file that commit() renames, so a failure on the way leaves no partial
    // badge under the final name.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size() || !file.commit()) {
        Q_EMIT failed(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
        return;
    }
    Q_EMIT saved(path);
}

} // namespace lumbra::qzstandin
