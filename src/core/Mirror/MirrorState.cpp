/*
 * Stores what a copy's last run read as a text file of tab-separated lines and reads it back. The
 * first line names the copy; after it come "M" lines for MP3s and "S" lines for sources. The
 * reader and the writer share the order and the number of fields, so a change to one needs the
 * same change to the other. The writer replaces the file through a temporary output, and only when
 * its bytes would differ.
 */
#include "MirrorState.h"

#include "FilePath.h"
#include "MirrorFiles.h"
#include "NativePath.h"
#include "TemporaryOutput.h"

#include <QFile>
#include <QStringList>

#include <fstream>

namespace {

QByteArray encoded(const QString& text)
{
    // Percent-encoding turns tabs, line breaks and "%" into escapes, so a field can't be mistaken
    // for two fields or two lines. "/" and ":" stay readable: "a b/c" becomes "a%20b/c".
    return encodeFileName(text).toPercentEncoding("/:");
}

QString decoded(const QByteArray& field)
{
    // Undoes encoded() in the opposite order: first the percent escapes, then the system's bytes.
    return decodeFileName(QByteArray::fromPercentEncoding(field));
}

} // namespace

QString identityKey(const FileIdentity& identity)
{
    // Device 1, number 2, size 3 and time 4 give "1:2:3:4".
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
    // The first line must name this very copy; otherwise the state stays empty and nothing of
    // another copy's state is taken over.
    if (copyId.isEmpty() || !in.is_open() || !std::getline(in, line) ||
        QByteArray::fromStdString(line) != "copy\t" + copyId.toLatin1())
        return state;
    while (std::getline(in, line)) {
        const QList<QByteArray> fields = QByteArray::fromStdString(line).split('\t');
        // A line with another letter or number of fields is skipped and the rest is still read.
        // Ten fields are the letter, the path, the identity and the seven of the mark.
        if (fields.first() == "M" && fields.size() == 10) {
            MirrorState::Mp3 mp3;
            mp3.identity = decoded(fields[2]);
            // The order is that of the field list in writeMirrorState; the mark's last member
            // isn't stored and stays empty.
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
    // In a fixed order, so that a run that changed nothing finds the same state and leaves it.
    QByteArray data = "copy\t" + copyId.toLatin1() + '\n';
    // QHash gives its keys in no dependable order, hence the sorting.
    QStringList mp3s = state.mp3s.keys();
    mp3s.sort();
    for (const QString& path : mp3s) {
        const MirrorState::Mp3& entry = state.mp3s[path];
        const Mp3Mark& mark = entry.mark;
        data += "M\t" + encoded(path) + '\t' + encoded(entry.identity);
        for (const QString* field : {&mark.copy, &mark.path, &mark.source, &mark.audioMd5, &mark.tagDigest,
                                     &mark.settings, &mark.sourceStat})
            data += '\t' + encoded(*field);
        data += '\n';
    }
    QStringList sources = state.sources.keys();
    sources.sort();
    for (const QString& path : sources) {
        const MirrorState::Source& entry = state.sources[path];
        data += "S\t" + encoded(path) + '\t' + encoded(entry.identity) + '\t' +
                encoded(entry.facts.storedMd5) + '\t' + encoded(entry.facts.tagDigest) + '\t' +
                encoded(entry.facts.stat) + '\n';
    }
    const QString path = joinPath(destination, StateName);
    bool ok = false;
    // ok is tested after the read has set it, so a file that can't be read isn't taken as equal.
    if (readWholeFile(path, ok) == data && ok)
        return;
    std::string why;
    std::string folderWarning;
    const auto output = createTemporaryOutput(toFilesystemPath(destination), why);
    QFile file;
    if (output && file.open(output->descriptor(), QIODevice::WriteOnly, QFileDevice::DontCloseHandle) &&
        file.write(data) == data.size() && file.flush()) {
        // Not flushed to the disk: a state lost in a crash is only read again from the files.
        file.close();
        // Reached only when every byte was written and flushed, so a short write leaves the old
        // state in place.
        output->publish(toFilesystemPath(path), true, why, folderWarning);
    }
}
