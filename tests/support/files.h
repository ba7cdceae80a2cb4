#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

namespace lumbra::test {

// The JSON object in the file at path; an empty one when the file cannot be read.
QJsonObject readObject(const QString &path);
// Writes bytes to the file at path, making its folder; fails the calling test function as QVERIFY
// does when the file cannot be opened.
void writeFile(const QString &path, const QByteArray &bytes);

} // namespace lumbra::test
