/*
 * Stores the state of a mirror run as a text file in the destination and reads it back. After a
 * first line with the copy's identity, each line is one record of tab-separated fields: M for an
 * MP3, S for a source. Fields have no names, so writeMirrorState and readMirrorState must agree on
 * their order and number. A file of another copy gives an empty state, and a record of unexpected
 * length is passed over, so its entry is simply absent.
 */
#include "library/Mirror/MirrorState.h"

#include "library/Mirror/MirrorFiles.h"
#include "platform/Paths/FilePath.h"
#include "platform/Paths/NativePath.h"

#include <optional>

namespace {

QByteArray encoded(const QString& text)
{
    // Tabs and line breaks within a name become %09 and %0A, so they cannot be taken for
    // separators; '/' and the ':' of identityKey stay readable.
    return encodeFileName(text).toPercentEncoding("/:");
}

QString decoded(const QByteArray& field)
{
    return decodeFileName(QByteArray::fromPercentEncoding(field));
}

} // namespace

QString identityKey(const FileIdentity& identity)
{
    // A change in any of the four parts gives another key: device 1, number 42, size 500 and
    // modified 7 give 1:42:500:7.
    return QStringLiteral("%1:%2:%3:%4")
        .arg(identity.device)
        .arg(identity.number)
        .arg(identity.size)
        .arg(identity.modified);
}

MirrorState readMirrorState(const QString& destination, const QString& copyId, QStringList& warnings)
{
    MirrorState state;
    if (copyId.isEmpty())
        return state;
    const std::optional<QByteArray> data =
        readOwnRecord(Path(destination) / StateName, MaxStateSize, warnings);
    if (!data)
        return state;
    const QList<QByteArray> lines = data->split('\n');
    if (lines.first() != "copy\t" + copyId.toLatin1())
        return state;
    for (const QByteArray& line : lines.mid(1)) {
        // The empty line after the last '\n' gives one empty field, which matches neither kind of
        // record.
        const QList<QByteArray> fields = line.split('\t');
        // A state written before MP3s recorded an applied gain has one field less.
        if (fields.first() == "M" && (fields.size() == 10 || fields.size() == 11)) {
            MirrorState::Mp3 mp3;
            mp3.identity = decoded(fields[2]);
            // Filled by position: fields 3 to 9 are the first seven that writeMirrorState writes
            // from the mark. The {} is for a member the record does not keep.
            mp3.mark = {decoded(fields[3]),
                        decoded(fields[4]),
                        decoded(fields[5]),
                        decoded(fields[6]),
                        decoded(fields[7]),
                        decoded(fields[8]),
                        decoded(fields[9]),
                        {},
                        fields.size() > 10 ? decoded(fields[10]) : QString()};
            state.mp3s.insert(decoded(fields[1]), mp3);
        } else if (fields.first() == "S" && fields.size() == 7) {
            // One written before folder pictures stood in for a missing front cover has one field
            // less: its source is read again.
            MirrorState::Source source;
            source.identity = decoded(fields[2]);
            source.facts.storedMd5 = decoded(fields[3]);
            source.facts.tagDigest = decoded(fields[4]);
            source.facts.stat = decoded(fields[5]);
            source.facts.frontCover = fields[6] == "cover";
            state.sources.insert(decoded(fields[1]), source);
        }
    }
    return state;
}

Result<> writeMirrorState(const QString& destination, const QString& copyId, const MirrorState& state)
{
    // In a fixed order: one state is always written as one text.
    QByteArray data = "copy\t" + copyId.toLatin1() + '\n';
    QStringList mp3s = state.mp3s.keys();
    mp3s.sort();
    for (const QString& path : mp3s) {
        const MirrorState::Mp3& entry = state.mp3s[path];
        const Mp3Mark& mark = entry.mark;
        // The letter, path, identity and eight mark fields make 11, the count readMirrorState
        // tests for; a field added here must be added there.
        data += "M\t" + encoded(path) + '\t' + encoded(entry.identity);
        for (const QString* field : {&mark.copy, &mark.path, &mark.source, &mark.audioMd5, &mark.tagDigest,
                                     &mark.settings, &mark.sourceStat, &mark.appliedGain})
            data += '\t' + encoded(*field);
        data += '\n';
    }
    QStringList sources = state.sources.keys();
    sources.sort();
    for (const QString& path : sources) {
        const MirrorState::Source& entry = state.sources[path];
        // Seven fields, again as the reader expects. The last is a plain word, and any other than
        // "cover" reads back as false.
        data += "S\t" + encoded(path) + '\t' + encoded(entry.identity) + '\t' +
                encoded(entry.facts.storedMd5) + '\t' + encoded(entry.facts.tagDigest) + '\t' +
                encoded(entry.facts.stat) + '\t' + (entry.facts.frontCover ? "cover" : "no-cover") + '\n';
    }
    QStringList warnings; // a state lost in a crash is only read again from the files
    return writeWholeFile(Path(destination) / StateName, data, true, warnings);
}
