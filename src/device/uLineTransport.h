#pragma once
// The ways of reaching the line, behind one small interface: a serial device,
// a raw TCP socket to an Ethernet converter that passes the bytes through
// ("RTU over TCP", tcp://HOST:PORT), and a Telnet COM Port Control server
// (RFC 2217, rfc2217://HOST:PORT) that also takes the line settings. The
// exchange logic above (purge, write, read with its time-outs, the guards)
// is the same for all of them; a transport only moves bytes and reports a
// link that failed by throwing EPortLost.
//
// A transport lives in the transmitter's port thread and is only touched there.
#include "uPortOpenFailure.h"

#include <QByteArray>
#include <QString>
#include <memory>

struct TPortSettings;

// A port name taken apart: a device path (or "COM1"-style name), or a host
// and TCP port with the protocol to speak there.
struct TPortAddress {
    enum class TKind { Serial, Tcp, Rfc2217 };
    TKind Kind = TKind::Serial;
    QString Device; // Serial: the name as given
    QString Host;   // Tcp, Rfc2217
    quint16 TcpPort = 0;

    bool IsNetwork() const { return Kind != TKind::Serial; }
    // "tcp://10.0.0.7:4001", or the device name.
    QString Text() const;
};

// Parses Name. A name that begins with a scheme ("tcp://", "rfc2217://")
// must name a host and a port 1..65535; any other scheme, or none with "://",
// is refused. Everything else is a device name. False with the reason (in
// Russian, for the user) in Error.
bool ParsePortName(const QString &Name, TPortAddress *Address, QString *Error = nullptr);

class TLineTransport {
public:
    virtual ~TLineTransport() = default;

    // Connects with settings S; false with the reason when it cannot. The
    // failure, for a serial device, tells why in the user's terms.
    virtual bool Open(const TPortAddress &Address, const TPortSettings &S, QString &Reason,
                      TPortOpenFailure &Failure) = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    // Hands the line settings on where the transport has them (a serial port;
    // the server of RFC 2217); true when they were taken or there are none.
    virtual bool ApplySettings(const TPortSettings &S) = 0;
    // What the settings are refused with, or a failing link's last word.
    virtual QString ErrorText() const = 0;

    virtual qint64 BytesAvailable() = 0;
    virtual QByteArray Read(qint64 Max) = 0;
    // Waits up to Ms for something to read; false when nothing came. Throws
    // EPortLost when the link failed.
    virtual bool WaitForReadyRead(int Ms) = 0;
    // Queues Data to go out; throws EPortLost when the link failed.
    virtual void Write(const QByteArray &Data) = 0;
    virtual qint64 BytesToWrite() = 0;
    // Waits up to Ms for queued bytes to go; false on the time-out. Throws
    // EPortLost when the link failed.
    virtual bool WaitForBytesWritten(int Ms) = 0;
    // Discards what waits in either direction at this end.
    virtual void Clear() = 0;
    // False where bytes arrive in chunks with no meaningful gaps (a network):
    // a frame there ends by its length and checksum, never by silence.
    virtual bool SilenceEndsFrames() const { return true; }

    // The transport for Address.
    static std::unique_ptr<TLineTransport> For(const TPortAddress &Address);
};
