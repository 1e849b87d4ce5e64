#pragma once

#include <QString>

// A private D-Bus session bus for one test process: a dbus-daemon started at construction, made
// the process's session bus through DBUS_SESSION_BUS_ADDRESS, stopped at destruction. Construct
// it before the application object, so every D-Bus user in the process sees it.
class PrivateSessionBus
{
public:
    PrivateSessionBus();
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    bool isRunning() const { return FPid > 0; }
    QString address() const { return FAddress; }

private:
    QString FAddress;
    long FPid = 0;
};
