/*
 * Runs command line tools on a PDF and hands their output back as Qt values. PdfFile writes the
 * bytes into its own temporary directory, and its methods start a tool on that file each time they
 * are called, without caching. Object lookups go through objects(), while qrCodes() first turns
 * the page into an image. withoutRunStamps() works on bytes alone and makes two renderings
 * comparable.
 */
#pragma once

// Looks into rendered PDFs with the real tools (qpdf, pdftoppm, zbarimg), so the tests check what a
// viewer or printer would read, not what the writer meant to write.

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace lumbra::test {

// Blocks for up to 20 seconds and returns standard output only. A tool that cannot be started
// leaves a warning and an empty result, so callers see "nothing found" rather than an error.
inline QByteArray runTool(const QString &program, const QStringList &arguments, int *exitCode = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(20000))
        qWarning() << program << "did not finish";
    if (exitCode)
        *exitCode = process.exitCode();
    return process.readAllStandardOutput();
}

class PdfFile {
public:
    explicit PdfFile(const QByteArray &pdf) : m_path(m_dir.filePath(QStringLiteral("badge.pdf")))
    {
        // The local QFile is flushed and closed when the constructor ends, before a tool can read
        // the file.
        QFile file(m_path);
        if (file.open(QIODevice::WriteOnly))
            file.write(pdf);
    }

    const QString &path() const { return m_path; }

    // qpdf's JSON view: "obj:N 0 R" → {"value": ...} or {"stream": {"dict": ...}}.
    QJsonObject objects() const
    {
        // Version 2 of qpdf's JSON puts a two-element array under "qpdf": a header, then the
        // objects, hence at(1). If the tool yields nothing, each step falls back to an empty value
        // and the result is an empty object.
        const QByteArray json = runTool(
            QStringLiteral("qpdf"), { QStringLiteral("--json=2"), QStringLiteral("--json-key=qpdf"), m_path });
        return QJsonDocument::fromJson(json).object().value(QLatin1String("qpdf")).toArray().at(1).toObject();
    }

    // The stream dictionaries that have the given key (and, when given, that key's value).
    QList<QPair<int, QJsonObject>> streamsWith(const QString &key, const QJsonValue &value = QJsonValue()) const
    {
        QList<QPair<int, QJsonObject>> found;
        const QJsonObject all = objects();
        // Keys are visited in text order, so "obj:10 0 R" comes before "obj:2 0 R". Objects
        // without a stream give an empty dictionary and drop out.
        for (auto it = all.begin(); it != all.end(); ++it) {
            const QJsonObject dict = it.value()
                                         .toObject()
                                         .value(QLatin1String("stream"))
                                         .toObject()
                                         .value(QLatin1String("dict"))
                                         .toObject();
            // The default argument is a JSON null, which stands for any value.
            if (dict.contains(key) && (value.isUndefined() || value.isNull() || dict.value(key) == value))
                found.append({ objectNumber(it.key()), dict });
        }
        return found;
    }

    QJsonObject valueOf(int number) const
    {
        // Finds generation 0 only: 7 looks up "obj:7 0 R". A stream object has no "value" and
        // gives an empty result.
        return objects()
            .value(QStringLiteral("obj:%1 0 R").arg(number))
            .toObject()
            .value(QLatin1String("value"))
            .toObject();
    }

    QJsonObject page() const
    {
        const QJsonObject all = objects();
        for (auto it = all.begin(); it != all.end(); ++it) {
            const QJsonObject value = it.value().toObject().value(QLatin1String("value")).toObject();
            // The exact comparison keeps the page tree node "/Pages" out. With several pages, the
            // first in key order is returned.
            if (value.value(QLatin1String("/Type")).toString() == QLatin1String("/Page"))
                return value;
        }
        return {};
    }

    QByteArray decodedStream(int number) const
    {
        // Returns the data with the stream's filters undone, whereas rawStream() gives the bytes
        // as stored.
        return runTool(QStringLiteral("qpdf"),
            { QStringLiteral("--show-object=%1").arg(number), QStringLiteral("--filtered-stream-data"), m_path });
    }
    QByteArray rawStream(int number) const
    {
        return runTool(QStringLiteral("qpdf"),
            { QStringLiteral("--show-object=%1").arg(number), QStringLiteral("--raw-stream-data"), m_path });
    }

    // The page as a PNG at the resolution, through poppler.
    QString rasterize(int dpi = 300) const
    {
        const QString prefix = m_dir.filePath(QStringLiteral("page"));
        // With -singlefile the tool adds only ".png" to the prefix and no page number. Another
        // call overwrites the same image, whatever its resolution.
        runTool(QStringLiteral("pdftoppm"),
            { QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-png"), QStringLiteral("-singlefile"), m_path,
                prefix });
        return prefix + QStringLiteral(".png");
    }

    // Every QR code zbar finds on the page.
    QStringList qrCodes() const
    {
        // --raw leaves out the symbol type before each text. Results are separated by line breaks,
        // so a code that itself contains one would come back as two entries.
        const QByteArray out
            = runTool(QStringLiteral("zbarimg"), { QStringLiteral("--raw"), QStringLiteral("-q"), rasterize() });
        return QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    QString text() const
    {
        return QString::fromUtf8(
            runTool(QStringLiteral("pdftotext"), { QStringLiteral("-raw"), m_path, QStringLiteral("-") }));
    }

    static int objectNumber(const QString &key)
    {
        // "obj:12 0 R" gives 12; a key without a number gives 0.
        static const QRegularExpression number(QStringLiteral("obj:(\\d+) "));
        return number.match(key).captured(1).toInt();
    }

private:
    // Must be declared before m_path, which is computed from it. The directory is deleted with
    // this object, so paths from path() and rasterize() are valid only as long as it lives.
    QTemporaryDir m_dir;
    QString m_path;
};

// The bytes without what PoDoFo stamps per run: the creation date and the file identifier.
inline QByteArray withoutRunStamps(QByteArray pdf)
{
    static const QRegularExpression date(QStringLiteral("/CreationDate\\s*\\([^)]*\\)"));
    static const QRegularExpression id(QStringLiteral("/ID\\s*\\[[^\\]]*\\]"));
    // Latin-1 maps each byte to one character and back, so binary streams survive the round trip.
    // The replacements change the length and shift later offsets, so the result is fit for
    // comparing, not for opening.
    QString text = QString::fromLatin1(pdf);
    text.replace(date, QStringLiteral("/CreationDate()"));
    text.replace(id, QStringLiteral("/ID[]"));
    return text.toLatin1();
}

} // namespace lumbra::test
