#include "PrivateSessionBus.h"

#include <QByteArray>

#include <csignal>
#include <cstdio>

PrivateSessionBus::PrivateSessionBus()
{
    // The daemon forks into the background and prints its address and process id, one a line.
    FILE* daemon = popen("dbus-daemon --session --fork --print-address=1 --print-pid=1", "r");
    if (daemon == nullptr)
        return;
    char address[1024] = {};
    char pid[64] = {};
    const bool read = std::fgets(address, sizeof address, daemon) != nullptr &&
                      std::fgets(pid, sizeof pid, daemon) != nullptr;
    pclose(daemon);
    if (!read)
        return;
    FAddress = QString::fromLocal8Bit(address).trimmed();
    FPid = QByteArray(pid).trimmed().toLong();
    qputenv("DBUS_SESSION_BUS_ADDRESS", FAddress.toLocal8Bit());
}

PrivateSessionBus::~PrivateSessionBus()
{
    if (FPid > 0)
        kill(static_cast<pid_t>(FPid), SIGTERM);
}
