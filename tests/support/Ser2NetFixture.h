#pragma once
// A real ser2net on 127.0.0.1 in front of a serial device (the simulator's
// pseudo-terminal), as an Ethernet-serial converter stands in front of the
// RS-485 line: one accepter passes the bytes through (RTU over TCP), one
// speaks RFC 2217 and takes the line settings from its client.
#include <QString>
#include <QTemporaryDir>

class TSer2Net {
public:
    // The ser2net program; empty when it is not installed.
    static QString Program();

    // LineSettings as ser2net writes them ("9600n81"): the speed and format
    // ser2net gives the device, the client's own for RFC 2217 once it asks.
    explicit TSer2Net(const QString &Device, const QString &LineSettings = QStringLiteral("9600n81"));
    ~TSer2Net(); // stops it
    TSer2Net(const TSer2Net &) = delete;
    TSer2Net &operator=(const TSer2Net &) = delete;

    // Starts ser2net (again, on the same ports) and waits until both accepters listen.
    bool Start(QString *Error = nullptr);
    void Stop();
    bool Running();

    QString TcpUrl() const;     // tcp://127.0.0.1:PORT
    QString Rfc2217Url() const; // rfc2217://127.0.0.1:PORT
    QString Log() const;

private:
    QTemporaryDir FDir;
    QString FDevice, FLine;
    int FTcpPort = 0, FRfc2217Port = 0;
    int FPid = 0;
};
