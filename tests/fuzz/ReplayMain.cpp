// Replays a harness's seeds once, in the ordinary build: every file in the
// folders named on the command line, in name order. Without libFuzzer the
// harnesses still compile and their properties are checked on the seeds.
#include "FuzzCheck.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <cstdio>

int main(int argc, char **argv)
{
    int replayed = 0;
    for (int i = 1; i < argc; ++i) {
        const QDir folder(QString::fromLocal8Bit(argv[i]));
        if (!folder.exists()) {
            std::fprintf(stderr, "no seed folder %s\n", argv[i]);
            return 1;
        }
        for (const QString &name : folder.entryList(QDir::Files, QDir::Name)) {
            QFile file(folder.filePath(name));
            if (!file.open(QIODevice::ReadOnly)) {
                std::fprintf(stderr, "cannot read %s\n", qPrintable(file.fileName()));
                return 1;
            }
            const QByteArray seed = file.readAll();
            Fuzz::setCurrentInput(file.fileName());
            LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t *>(seed.constData()),
                                   static_cast<std::size_t>(seed.size()));
            ++replayed;
        }
    }
    if (replayed == 0) {
        std::fprintf(stderr, "no seeds to replay\n");
        return 1;
    }
    std::printf("%d seeds replayed\n", replayed);
    return 0;
}
