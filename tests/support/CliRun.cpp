/*
 * Runs a program to its end or its time limit and returns its exit code and decoded output.
 * runCli() goes through runProgram(), which takes its environment from cliEnvironment().
 */
#include "CliRun.h"

#include <QProcess>

QProcessEnvironment cliEnvironment(const CliOptions& options)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!options.locale.isEmpty()) {
        environment.insert(QStringLiteral("LC_ALL"), options.locale);
        environment.remove(QStringLiteral("LANG"));
    }
    if (!options.temporaryFolder.isEmpty())
        environment.insert(QStringLiteral("TMPDIR"), options.temporaryFolder);
    if (!options.searchPath.isEmpty())
        environment.insert(QStringLiteral("PATH"), options.searchPath);
    return environment;
}

CliRun runProgram(const QString& program, const QStringList& arguments, const CliOptions& options)
{
    QProcess process;
    process.setProcessEnvironment(cliEnvironment(options));
    if (!options.workingFolder.isEmpty())
        process.setWorkingDirectory(options.workingFolder);
    process.start(program, arguments);
    const bool finished = process.waitForFinished(static_cast<int>(options.timeLimit.count()));
    // A program that failed to start is already NotRunning and needs no kill. The second wait lets
    // a killed one end before its output is collected.
    if (!finished && process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
    }
    CliRun run;
    // An exit code means something only after a normal exit; otherwise the -1 set in CliRun stays.
    if (finished && process.exitStatus() == QProcess::NormalExit)
        run.exitCode = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

CliRun runCli(const QStringList& arguments, const CliOptions& options)
{
    return runProgram(QStringLiteral(QUENBY_CLI), arguments, options);
}
