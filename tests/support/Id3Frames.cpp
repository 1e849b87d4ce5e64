/*
 * Runs a short Python script over an MP3 and parses the JSON object it prints, so tags are judged
 * by mutagen.
 */
#include "Id3Frames.h"

#include <QJsonDocument>
#include <QProcess>

QJsonObject readId3(const QString& mp3)
{
    // translate=False keeps frames as the file's own tag version stores them, and load_v1=False
    // stops an ID3v1 tag from standing in.
    static const char* const Script = R"(
import json, sys
from mutagen.id3 import ID3
tag = ID3(sys.argv[1], translate=False, load_v1=False)
frames = {'version': '2.%d' % tag.version[1]}
for key, frame in tag.items():
    name = key if key.startswith(('COMM', 'TXXX', 'USLT', 'UFID')) else key.split(':')[0]
    if name == 'APIC':
        frames['APIC:%d' % frame.type] = frame.mime + ':' + frame.desc + ':' + frame.data.hex()
    elif name.startswith('UFID'):
        frames[name] = frame.data.decode()
    elif name.startswith('USLT'):
        frames[name] = frame.text
    elif hasattr(frame, 'text'):
        frames[name] = '\0'.join(str(t) for t in frame.text)
print(json.dumps(frames))
)";
    QProcess python;
    // Debian's interpreter, which the python3-mutagen package serves.
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(Script), mp3});
    // With no tag, mutagen raises, so Python exits non-zero and its traceback becomes the warning.
    if (!python.waitForFinished(60000) || python.exitCode() != 0) {
        qWarning("%s", python.readAllStandardError().constData());
        return {};
    }
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}
