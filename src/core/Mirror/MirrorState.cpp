#include "MirrorState.h"

#include "FilePath.h"
#include "NativePath.h"
#include "TemporaryOutput.h"

#include <QFile>

#include <fstream>

namespace {

QByteArray encoded(const QString& text)
{
    return encodeFileName(text).toPercentEncoding("/:");
}

QString decoded(const QByteArray& field)
{
    return decodeFileName(QByteArray::fromPercentEncoding(field));
}

} // namespace

QString identityKey(const FileIdentity& identity)
{
    return QStringLiteral("%1:%2:%3:%4")
        .arg(identity.device)
        .arg(identity.number)
        .arg(identity.size)
        .arg(identity.modified);
}

MirrorState readMirrorState(const QString& destination, const QString& copyId)
{
    MirrorState state;
    std::ifstream in(toFilesystemPath(joinPath(destination, StateName)), std::ios::binary);
    std::string line;
    if (copyId.isEmpty() || !in.is_open() || !std::getline(in, line) ||
        QByteArray::fromStdString(line) != "copy\t" + copyId.toLatin1())
        return state;
    while (std::getline(in, line)) {
        const QList<QByteArray> fields = QByteArray::fromStdString(line).split('\t');
        if (fields.first() == "M" && fields.size() == 10) {
            MirrorState::Mp3 mp3;
            mp3.identity = decoded(fields[2]);
            mp3.mark = {decoded(fields[3]), decoded(fields[4]), decoded(fields[5]), decoded(fields[6]),
                        decoded(fields[7]), decoded(fields[8]), decoded(fields[9]), {}};
            state.mp3s.insert(decoded(fields[1]), mp3);
        } else if (fields.first() == "S" && fields.size() == 6) {
            MirrorState::Source source;
            source.identity = decoded(fields[2]);
            source.facts.storedMd5 = decoded(fields[3]);
            source.facts.tagDigest = decoded(fields[4]);
            source.facts.stat = decoded(fields[5]);
            state.sources.insert(decoded(fields[1]), source);
        }
    }
    return state;
}

void writeMirrorState(const QString& destination, const QString& copyId, const MirrorState& state)
{
    QByteArray data = "copy\t" + copyId.toLatin1() + '\n';
    for (auto it = state.mp3s.cbegin(); it != state.mp3s.cend(); ++it) {
        const Mp3Mark& mark = it->mark;
        data += "M\t" + encoded(it.key()) + '\t' + encoded(it->identity);
        for (const QString* field : {&mark.copy, &mark.path, &mark.source, &mark.audioMd5, &mark.tagDigest,
                                     &mark.settings, &mark.sourceStat})
            data += '\t' + encoded(*field);
        data += '\n';
    }
    for (auto it = state.sources.cbegin(); it != state.sources.cend(); ++it)
        data += "S\t" + encoded(it.key()) + '\t' + encoded(it->identity) + '\t' +
                encoded(it->facts.storedMd5) + '\t' + encoded(it->facts.tagDigest) + '\t' +
                encoded(it->facts.stat) + '\n';
    std::string why;
    std::string folderWarning;
    const auto output = createTemporaryOutput(toFilesystemPath(destination), why);
    QFile file;
    if (output && file.open(output->descriptor(), QIODevice::WriteOnly, QFileDevice::DontCloseHandle) &&
        file.write(data) == data.size() && file.flush() && output->flush(why)) {
        file.close();
        output->publish(toFilesystemPath(joinPath(destination, StateName)), true, why, folderWarning);
    }
}
