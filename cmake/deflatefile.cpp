// Build-time helper: writes INPUT deflated as a zlib stream (what a PDF's FlateDecode reads), at
// zlib's best level, to OUTPUT.
#include <QByteArray>
#include <QFile>
#include <QSaveFile>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s INPUT OUTPUT\n", argv[0]);
        return 2;
    }
    QFile input(QString::fromLocal8Bit(argv[1]));
    if (!input.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "%s: cannot read %s: %s\n", argv[0], argv[1], qPrintable(input.errorString()));
        return 1;
    }
    // qCompress puts the length in front of the zlib stream; the stream alone is wanted.
    const QByteArray compressed = qCompress(input.readAll(), 9);
    QSaveFile output(QString::fromLocal8Bit(argv[2]));
    if (compressed.size() < 4 || !output.open(QIODevice::WriteOnly) || output.write(compressed.sliced(4)) < 0
        || !output.commit()) {
        std::fprintf(stderr, "%s: cannot write %s: %s\n", argv[0], argv[2], qPrintable(output.errorString()));
        return 1;
    }
    return 0;
}
