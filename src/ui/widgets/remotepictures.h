#pragma once

#include <QCoro/QCoroTask>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QSet>
#include <QString>

namespace lumbra::ui {

// Pictures from the platform (event images, profile pictures), fetched once per address and kept for
// the run. Fetching and decoding happen off the painting path: a row or card asks for its picture
// and is told when it arrives.
class RemotePictures : public QObject {
    Q_OBJECT
public:
    static RemotePictures &shared();

    // The picture cropped to a square of `logicalSize` with rounded corners, once it has arrived;
    // a null pixmap before that and for an address that gave no picture. The first request of an
    // address starts its fetch.
    QPixmap picture(const QString &url, int logicalSize, int radius, qreal dpr);
    bool hasFailed(const QString &url) const { return m_failed.contains(url); }
    // Whether a fetch is still under way (a program about to end may wait for it).
    bool isFetching() const { return !m_pending.isEmpty(); }

Q_SIGNALS:
    void pictureArrived(const QString &url);

private:
    QCoro::Task<> fetch(QString url);

    QHash<QString, QImage> m_images; // decoded, cropped to a square
    QSet<QString> m_pending;
    QSet<QString> m_failed;
    QHash<QString, QPixmap> m_rounded; // by address, size, radius and pixel ratio
};

} // namespace lumbra::ui
