/*
 * Loads and saves the program's settings through QSettings and finds the default output folder.
 * The overloads without a store open the user's native one and pass it to those that take one, so
 * the conversion rules exist once. Loading accepts an integer as a number or as text, because the
 * type that comes back depends on the store. Nothing is held between calls.
 */
#include "platform/Settings/StoredSettings.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <limits>

namespace {

const QString SameFolderName = QStringLiteral("SameFolder");
const QString OutputFolderName = QStringLiteral("OutputFolder");
const QString UseCountName = QStringLiteral("UseCount");

bool isText(const QVariant& value)
{
    return value.typeId() == QMetaType::QString;
}

// A store that keeps types (the Windows registry) gives numbers and text apart; the INI files of
// other platforms give every scalar back as text, which is then parsed.
qint32 readInteger(const QSettings& store, const QString& name, qint32 defaultValue)
{
    const QVariant value = store.value(name);
    bool ok = false;
    switch (value.typeId()) {
    case QMetaType::Int:
        return value.toInt();
    case QMetaType::UInt:
        // A 32-bit registry number with the high bit set reads as a negative integer.
        return static_cast<qint32>(value.toUInt());
    case QMetaType::LongLong:
    case QMetaType::ULongLong: {
        const qlonglong number = value.toLongLong(&ok);
        // Out of range gives the default instead of a truncated number: 3000000000 held as 64 bits
        // is above 2147483647 and is refused, while the same number held as an unsigned 32-bit
        // value wraps to -1294967296 above.
        if (ok && number >= std::numeric_limits<qint32>::min() &&
            number <= std::numeric_limits<qint32>::max())
            return static_cast<qint32>(number);
        return defaultValue;
    }
    case QMetaType::QString: {
        const qint32 number = value.toString().toInt(&ok, 10);
        return ok ? number : defaultValue;
    }
    // An absent value lands here too, as its variant is invalid.
    default:
        return defaultValue;
    }
}

} // namespace

StoredSettings loadStoredSettings(QSettings& store, const QString& defaultOutputFolder)
{
    StoredSettings settings;
    // Any number but 0 counts as true, -1 included; text such as "yes" does not parse and gives
    // the default 1, so also true.
    settings.sameFolder = readInteger(store, SameFolderName, 1) != 0;
    const QVariant outputFolder = store.value(OutputFolderName);
    settings.outputFolder = outputFolder.isValid() ? outputFolder.toString() : defaultOutputFolder;
    settings.useCount = readInteger(store, UseCountName, 0);
    return settings;
}

StoredSettings loadStoredSettings(const QString& defaultOutputFolder)
{
    QSettings store(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Vellmore"),
                    QStringLiteral("Quenby"));
    return loadStoredSettings(store, defaultOutputFolder);
}

void saveStoredSettings(QSettings& store, const StoredSettings& settings)
{
    store.setValue(SameFolderName, settings.sameFolder ? QStringLiteral("1") : QStringLiteral("0"));
    store.setValue(OutputFolderName, settings.outputFolder);
    // The old value must be looked at before it is overwritten, since its type decides the new
    // one's. An absent value is not text, so a first save writes a number.
    if (isText(store.value(UseCountName)))
        store.setValue(UseCountName, QString::number(settings.useCount));
    else
        store.setValue(UseCountName, settings.useCount);
    store.sync();
}

void saveStoredSettings(const StoredSettings& settings)
{
    QSettings store(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Vellmore"),
                    QStringLiteral("Quenby"));
    saveStoredSettings(store, settings);
}

QString GetDefaultOutputFolder()
{
    const QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    if (music.isEmpty() || !QFileInfo(music).isDir())
        return QString();
    // Converted first, because the test below looks for the native separator; a path that already
    // ends in one, such as a drive's root, does not get a second.
    const QString native = QDir::toNativeSeparators(music);
    return native.endsWith(QDir::separator()) ? native : native + QDir::separator();
}
