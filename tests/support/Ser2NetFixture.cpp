#include "Ser2NetFixture.h"

#include "TestProcess.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QStandardPaths>
#include <QThread>

QString TSer2Net::Program() {
    for (const QString &P : {QStringLiteral("/usr/sbin/ser2net"), QStringLiteral("/usr/bin/ser2net")})
        if (QFile::exists(P))
            return P;
    return QStandardPaths::findExecutable(QStringLiteral("ser2net"));
}

TSer2Net::TSer2Net(const QString &Device, const QString &LineSettings)
    : FDevice(Device), FLine(LineSettings), FTcpPort(FreeTcpPort()), FRfc2217Port(FreeTcpPort()) {
    while (FRfc2217Port == FTcpPort)
        FRfc2217Port = FreeTcpPort();
}

TSer2Net::~TSer2Net() {
    Stop();
}

QString TSer2Net::TcpUrl() const {
    return QStringLiteral("tcp://127.0.0.1:%1").arg(FTcpPort);
}

QString TSer2Net::Rfc2217Url() const {
    return QStringLiteral("rfc2217://127.0.0.1:%1").arg(FRfc2217Port);
}

QString TSer2Net::Log() const {
    QFile F(FDir.filePath(QStringLiteral("ser2net.out")));
    return F.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(F.readAll()) : QString();
}

bool TSer2Net::Start(QString *Error) {
    const auto Fail = [&](const QString &Why) {
        if (Error)
            *Error = Why + QStringLiteral("\n") + Log();
        return false;
    };
    if (Program().isEmpty())
        return Fail(QStringLiteral("ser2net is not installed"));
    const QString Connector = QStringLiteral("serialdev,%1,%2,local").arg(FDevice, FLine);
    // A new client takes the device from an old one, as a reconnecting
    // program must after a link that broke without a goodbye.
    const QString Config = QStringLiteral("connection: &raw\n"
                                          "  accepter: tcp,127.0.0.1,%1\n"
                                          "  connector: %3\n"
                                          "  options:\n"
                                          "    kickolduser: true\n"
                                          "connection: &rfc\n"
                                          "  accepter: telnet(rfc2217),tcp,127.0.0.1,%2\n"
                                          "  connector: %3\n"
                                          "  options:\n"
                                          "    kickolduser: true\n")
                               .arg(FTcpPort)
                               .arg(FRfc2217Port)
                               .arg(Connector);
    QFile File(FDir.filePath(QStringLiteral("ser2net.yaml")));
    if (!File.open(QIODevice::WriteOnly) || File.write(Config.toUtf8()) < 0)
        return Fail(QStringLiteral("cannot write ") + File.fileName());
    File.close();
    FPid = SpawnProcess(Program(),
                        {QStringLiteral("-n"), QStringLiteral("-u"), QStringLiteral("-P"),
                         FDir.filePath(QStringLiteral("ser2net.pid")), QStringLiteral("-c"), File.fileName()},
                        FDir.path(), FDir.filePath(QStringLiteral("ser2net.out")));
    if (FPid == 0)
        return Fail(QStringLiteral("ser2net did not start"));
    QDeadlineTimer Deadline(20000);
    while (!(AcceptsConnections(FTcpPort) && AcceptsConnections(FRfc2217Port))) {
        if (!Running() || Deadline.hasExpired())
            return Fail(QStringLiteral("ser2net did not listen"));
        QThread::msleep(10);
    }
    return true;
}

void TSer2Net::Stop() {
    StopProcess(FPid);
}

bool TSer2Net::Running() {
    return ProcessRunning(FPid);
}
