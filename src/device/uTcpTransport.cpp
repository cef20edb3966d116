#include "uTcpTransport.h"

#include "uTransmitter.h"

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QTcpSocket>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

Q_DECLARE_LOGGING_CATEGORY(lcTransmitter)

namespace {

// A converter that is switched off or cut off sends no FIN: the kernel finds
// out by keep-alive probes on an idle link, and by unanswered data while
// requests go out, within seconds rather than hours.
void WatchForSilentPeer(qintptr Socket) {
    const int On = 1, Idle = 5, Interval = 2, Count = 3, UnackedMs = 6000;
    ::setsockopt(int(Socket), SOL_SOCKET, SO_KEEPALIVE, &On, sizeof On);
    ::setsockopt(int(Socket), IPPROTO_TCP, TCP_KEEPIDLE, &Idle, sizeof Idle);
    ::setsockopt(int(Socket), IPPROTO_TCP, TCP_KEEPINTVL, &Interval, sizeof Interval);
    ::setsockopt(int(Socket), IPPROTO_TCP, TCP_KEEPCNT, &Count, sizeof Count);
    ::setsockopt(int(Socket), IPPROTO_TCP, TCP_USER_TIMEOUT, &UnackedMs, sizeof UnackedMs);
}

} // namespace

TTcpTransport::TTcpTransport() : FSocket(std::make_unique<QTcpSocket>()) {}

TTcpTransport::~TTcpTransport() {
    Close();
}

bool TTcpTransport::Open(const TPortAddress &Address, const TPortSettings &, QString &Reason,
                         TPortOpenFailure &Failure) {
    Close();
    FName = Address.Text();
    FSocket->connectToHost(Address.Host, Address.TcpPort);
    if (!FSocket->waitForConnected(kConnectMs)) {
        Reason = FSocket->error() == QAbstractSocket::SocketTimeoutError
                     ? QStringLiteral("no connection within %1 ms").arg(kConnectMs)
                     : FSocket->errorString();
        Failure = TPortOpenFailure::Of(FName, TPortOpenFailure::TKind::Other, Reason);
        FSocket->abort();
        return false;
    }
    // Requests go out at once, not held back to be joined with later bytes.
    FSocket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    WatchForSilentPeer(FSocket->socketDescriptor());
    return true;
}

void TTcpTransport::Close() {
    FIn.clear();
    if (FSocket->state() != QAbstractSocket::UnconnectedState)
        FSocket->abort();
}

bool TTcpTransport::IsOpen() const {
    return FSocket->state() == QAbstractSocket::ConnectedState;
}

bool TTcpTransport::ApplySettings(const TPortSettings &) {
    return true; // the converter's line has its own fixed settings
}

QString TTcpTransport::ErrorText() const {
    return FSocket->errorString();
}

void TTcpTransport::ThrowOnFailure(const char *Operation) {
    const QAbstractSocket::SocketError Error = FSocket->error();
    const bool Connected = FSocket->state() == QAbstractSocket::ConnectedState;
    if (Connected && (Error == QAbstractSocket::UnknownSocketError || Error == QAbstractSocket::SocketTimeoutError))
        return;
    const QString Text = QStringLiteral("%1 %2 failed (socket error %3: %4)")
                             .arg(QLatin1String(Operation), FName)
                             .arg(int(Error))
                             .arg(Connected ? FSocket->errorString() : QStringLiteral("connection closed"));
    qCWarning(lcTransmitter).noquote() << Text;
    throw EPortLost(Text.toStdString());
}

bool TTcpTransport::Fill() {
    if (FSocket->bytesAvailable() <= 0)
        return false;
    FIn += FromSocket(FSocket->readAll());
    return true;
}

qint64 TTcpTransport::BytesAvailable() {
    Fill();
    return FIn.size();
}

QByteArray TTcpTransport::Read(qint64 Max) {
    Fill();
    const qsizetype N = Max < 0 ? FIn.size() : std::min<qsizetype>(Max, FIn.size());
    const QByteArray Out = FIn.left(N);
    FIn.remove(0, N);
    return Out;
}

bool TTcpTransport::WaitForReadyRead(int Ms) {
    // Protocol bytes (RFC 2217) may arrive with no line byte among them: the
    // wait goes on for line bytes until its time is up.
    QElapsedTimer Clock;
    Clock.start();
    for (;;) {
        Fill();
        if (!FIn.isEmpty())
            return true;
        const qint64 Left = Ms - Clock.elapsed();
        if (Left < 0)
            return false;
        if (!FSocket->waitForReadyRead(int(Left))) {
            ThrowOnFailure("read");
            if (Clock.elapsed() >= Ms)
                return false;
        }
    }
}

void TTcpTransport::Write(const QByteArray &Data) {
    if (FSocket->state() != QAbstractSocket::ConnectedState || FSocket->write(Data) != Data.size()) {
        ThrowOnFailure("write");
        throw EPortLost("write to " + FName.toStdString() + " failed");
    }
}

qint64 TTcpTransport::BytesToWrite() {
    return FSocket->bytesToWrite();
}

bool TTcpTransport::WaitForBytesWritten(int Ms) {
    if (FSocket->waitForBytesWritten(Ms))
        return true;
    ThrowOnFailure("write");
    return FSocket->bytesToWrite() == 0;
}

void TTcpTransport::Clear() {
    // What has come in is dropped; what the kernel has taken to send cannot be
    // called back, and a frame is handed over whole anyway.
    Fill();
    FIn.clear();
    if (FSocket->state() != QAbstractSocket::ConnectedState)
        ThrowOnFailure("purge");
}
