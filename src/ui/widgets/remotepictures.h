#pragma once

#include <QCache>
#include <QCoro/QCoroTask>
#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QSet>
#include <QString>

namespace lumbra::ui {

// Pictures from the platform (event images, profile pictures). Fetching and decoding happen off the
// painting path: a row or card asks for its picture and is told when it arrives. A station runs all
// day through lists of thousands, so only the most recently used pictures are kept, within a budget
// of pixel bytes; one that was dropped is fetched again when it is next asked for. An address that
// gave no picture is not asked again for the rest of the run.
class RemotePictures : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype DEFAULT_DECODED_BYTES = 32 * 1024 * 1024;
    static constexpr qsizetype DEFAULT_ROUNDED_BYTES = 16 * 1024 * 1024;

    RemotePictures();
    static RemotePictures &shared();

    // The pixel bytes kept of decoded pictures and of rounded pixmaps; lowering a budget drops the
    // least recently used at once. The newest decoded picture is always kept, so that a budget too
    // small for it cannot make a picture fetch itself over and over.
    void setBudgets(qsizetype decodedBytes, qsizetype roundedBytes);

    // The picture cropped to a square of `logicalSize` with rounded corners, once it has arrived;
    // a null pixmap before that and for an address that gave no picture. A request of an address
    // whose picture is not held starts its fetch, unless one is under way or the address failed.
    QPixmap picture(const QString &url, int logicalSize, int radius, qreal dpr);
    bool hasFailed(const QString &url) const { return m_failed.contains(url); }
    // Whether a fetch is still under way (a program about to end may wait for it).
    bool isFetching() const { return !m_pending.isEmpty(); }

Q_SIGNALS:
    void pictureArrived(const QString &url);

private:
    QCoro::Task<> fetch(QString url);

    QCache<QString, QImage> m_images; // decoded, cropped to a square
    QSet<QString> m_pending;
    QSet<QString> m_failed;
    QCache<QString, QPixmap> m_rounded; // by address, size, radius and pixel ratio
};

} // namespace lumbra::ui
