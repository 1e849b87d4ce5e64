#pragma once

// A Wine prefix of a test's own, and the Windows programs run in it with a time limit, so that a
// program that hangs under Wine fails its test instead of holding up the whole run.

#include <QByteArray>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>

struct WineRun
{
    bool finished = false; // false: not started, or stopped at the time limit
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

struct RegistryValue
{
    QString type; // "REG_SZ", "REG_DWORD", ...
    QString data; // as reg.exe prints it: a DWORD as "0x1"
};

class WinePrefix
{
public:
    // Folder is made into a prefix on first use; runs of the suite side by side that name the
    // same folder wait for each other there. Without a display the programs get none, so that
    // nothing shows on the desktop of whoever runs the tests.
    WinePrefix(const QString& folder, bool withDisplay);

    // Creates the prefix unless it is there; false, with the reason, when Wine cannot.
    bool prepare(QString& problem) const;

    QString folder() const { return FFolder; }
    QProcessEnvironment environment() const;

    // Runs a Windows program (or a command of Wine's own: "reg", "cmd") and waits for it.
    WineRun run(const QString& program, const QStringList& arguments, int timeLimitSeconds = 300) const;
    // Starts one that the test drives, stopped at the latest after timeLimitSeconds.
    void start(QProcess& process, const QString& program, const QStringList& arguments,
               int timeLimitSeconds = 600) const;
    // Waits until every Windows process of the prefix has ended and Wine has written the registry
    // to its files; false when that takes longer than timeLimitSeconds.
    bool waitUntilIdle(int timeLimitSeconds = 120) const;
    // Ends every Windows process of the prefix.
    void stopAll() const;

    // The name a Windows program gives a file of the Linux file system (Wine's drive Z:).
    static QString windowsPath(const QString& path);
    // The Linux name of a file on the prefix's drive C:.
    QString driveCPath(const QString& windowsPath) const;

    // The values of a registry key as reg.exe lists them; empty when the key does not exist.
    QMap<QString, RegistryValue> registryValues(const QString& key) const;
    // The key and every key below it, under their full names ("HKEY_LOCAL_MACHINE\\...").
    QMap<QString, QMap<QString, RegistryValue>> registryTree(const QString& key) const;

private:
    QString FFolder;
    bool FWithDisplay;
};
