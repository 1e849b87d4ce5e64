#include "WinePrefix.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// What a run may take beyond its own limit: `timeout` ends it, then kills it 10 s later.
constexpr int GraceSeconds = 30;

bool runUnix(const QProcessEnvironment& environment, const QString& program, const QStringList& arguments,
             int timeLimitSeconds)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(QStringLiteral("timeout"), QStringList{QStringLiteral("-k"), QStringLiteral("10"),
                                                         QString::number(timeLimitSeconds), program} +
                                                 arguments);
    return process.waitForFinished((timeLimitSeconds + GraceSeconds) * 1000) &&
           process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

} // namespace

WinePrefix::WinePrefix(const QString& folder, bool withDisplay)
    : FFolder(QFileInfo(folder).absoluteFilePath()), FWithDisplay(withDisplay)
{
}

QProcessEnvironment WinePrefix::environment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("WINEPREFIX"), FFolder);
    environment.insert(QStringLiteral("WINEDEBUG"), QStringLiteral("-all"));
    // No downloads of Mono or Gecko in a new prefix, and no menu entries on the Linux desktop for
    // the shortcuts an installer makes.
    environment.insert(QStringLiteral("WINEDLLOVERRIDES"),
                       QStringLiteral("mscoree,mshtml=;winemenubuilder.exe=d"));
    // Wine reads command lines and file names in the locale's character set.
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    // The prefix links its user folders (Documents, Music) to the home folder's: a private one
    // keeps the programs out of the real one.
    environment.insert(QStringLiteral("HOME"), FFolder + QStringLiteral(".home"));
    environment.remove(QStringLiteral("XDG_CONFIG_HOME"));
    environment.remove(QStringLiteral("XDG_DATA_HOME"));
    if (!FWithDisplay) {
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    }
    return environment;
}

bool WinePrefix::prepare(QString& problem) const
{
    const QString home = FFolder + QStringLiteral(".home");
    if (!QDir().mkpath(home)) {
        problem = QStringLiteral("cannot make %1").arg(home);
        return false;
    }
    const QByteArray lockName = QFile::encodeName(FFolder + QStringLiteral(".lock"));
    const int lock = ::open(lockName.constData(), O_CREAT | O_RDWR | O_CLOEXEC, 0644);
    if (lock < 0 || ::flock(lock, LOCK_EX) != 0) {
        problem = QStringLiteral("cannot lock %1").arg(QString::fromLocal8Bit(lockName));
        if (lock >= 0)
            ::close(lock);
        return false;
    }
    const QString ready = FFolder + QStringLiteral("/.quenby-ready");
    bool made = QFileInfo::exists(ready);
    // The first start of Wine in a prefix takes half a minute and more on a busy machine.
    if (!made && runUnix(environment(), QStringLiteral("wineboot"), {QStringLiteral("--init")}, 300) &&
        runUnix(environment(), QStringLiteral("wineserver"), {QStringLiteral("--wait")}, 120) &&
        QFileInfo::exists(FFolder + QStringLiteral("/system.reg"))) {
        QFile marker(ready);
        made = marker.open(QIODevice::WriteOnly);
    }
    ::close(lock);
    if (!made)
        problem = QStringLiteral("wineboot --init could not make the Wine prefix %1").arg(FFolder);
    return made;
}

WineRun WinePrefix::run(const QString& program, const QStringList& arguments, int timeLimitSeconds) const
{
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    start(process, program, arguments, timeLimitSeconds);
    WineRun run;
    if (!process.waitForFinished((timeLimitSeconds + GraceSeconds) * 1000)) {
        process.kill();
        process.waitForFinished();
    }
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    // `timeout` exits with 124 when it had to end the program, 137 when it had to kill it.
    run.finished = process.exitStatus() == QProcess::NormalExit && process.exitCode() != 124 &&
                   process.exitCode() != 137;
    run.exitCode = run.finished ? process.exitCode() : -1;
    return run;
}

void WinePrefix::start(QProcess& process, const QString& program, const QStringList& arguments,
                       int timeLimitSeconds) const
{
    process.setProcessEnvironment(environment());
    process.start(QStringLiteral("timeout"),
                  QStringList{QStringLiteral("-k"), QStringLiteral("10"), QString::number(timeLimitSeconds),
                              QStringLiteral("wine"), program} +
                      arguments);
}

bool WinePrefix::waitUntilIdle(int timeLimitSeconds) const
{
    return runUnix(environment(), QStringLiteral("wineserver"), {QStringLiteral("--wait")}, timeLimitSeconds);
}

void WinePrefix::stopAll() const
{
    runUnix(environment(), QStringLiteral("wineserver"), {QStringLiteral("--kill")}, 30);
    waitUntilIdle(30);
}

QString WinePrefix::windowsPath(const QString& path)
{
    return QStringLiteral("Z:") + QString(QFileInfo(path).absoluteFilePath()).replace(u'/', u'\\');
}

QString WinePrefix::driveCPath(const QString& windowsPath) const
{
    QString relative = windowsPath.mid(3);
    return FFolder + QStringLiteral("/drive_c/") + relative.replace(u'\\', u'/');
}

namespace {

// reg.exe's listing: each key's full name on a line of its own, then its values indented.
QMap<QString, QMap<QString, RegistryValue>> parseRegistryListing(const QByteArray& listing)
{
    // "    NAME    REG_TYPE    DATA", four spaces apart; the name may hold spaces itself.
    static const QRegularExpression Value(QStringLiteral("^    (.*?)    (REG_[A-Z_]+)(?:    (.*))?$"));
    QMap<QString, QMap<QString, RegistryValue>> keys;
    QString key;
    for (QString line : QString::fromUtf8(listing).split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (line.startsWith(QStringLiteral("HKEY_"))) {
            key = line;
            keys[key];
        } else if (const QRegularExpressionMatch match = Value.match(line);
                   match.hasMatch() && !key.isEmpty()) {
            keys[key].insert(match.captured(1), {match.captured(2), match.captured(3)});
        }
    }
    return keys;
}

} // namespace

QMap<QString, RegistryValue> WinePrefix::registryValues(const QString& key) const
{
    const WineRun query = run(QStringLiteral("reg"), {QStringLiteral("query"), key}, 120);
    if (!query.finished || query.exitCode != 0)
        return {};
    // The key comes first, then the names of the keys below it.
    const QMap<QString, QMap<QString, RegistryValue>> keys = parseRegistryListing(query.out);
    const qsizetype first = query.out.indexOf("HKEY_");
    const QString name =
        QString::fromUtf8(query.out.mid(first, query.out.indexOf('\n', first) - first)).trimmed();
    return first < 0 ? QMap<QString, RegistryValue>() : keys.value(name);
}

QMap<QString, QMap<QString, RegistryValue>> WinePrefix::registryTree(const QString& key) const
{
    const WineRun query =
        run(QStringLiteral("reg"), {QStringLiteral("query"), key, QStringLiteral("/s")}, 120);
    if (!query.finished || query.exitCode != 0)
        return {};
    return parseRegistryListing(query.out);
}
