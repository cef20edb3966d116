#pragma once
// A TCP connection to an Ethernet-serial converter that passes the line's
// bytes through unchanged ("RTU over TCP": the same frames, no MBAP header).
// A network delivers a reply in chunks, with no gaps that mean anything, so
// frames end by their length and checksum. A peer that goes away (refused,
// reset, closed, or silent with no FIN) is a lost link.
#include "uLineTransport.h"

class QTcpSocket;

class TTcpTransport : public TLineTransport {
public:
    TTcpTransport();
    ~TTcpTransport() override;

    bool Open(const TPortAddress &Address, const TPortSettings &S, QString &Reason,
              TPortOpenFailure &Failure) override;
    void Close() override;
    bool IsOpen() const override;
    bool ApplySettings(const TPortSettings &S) override;
    QString ErrorText() const override;
    qint64 BytesAvailable() override;
    QByteArray Read(qint64 Max) override;
    bool WaitForReadyRead(int Ms) override;
    void Write(const QByteArray &Data) override;
    qint64 BytesToWrite() override;
    bool WaitForBytesWritten(int Ms) override;
    void Clear() override;
    bool SilenceEndsFrames() const override { return false; }

    // How long a connection may take to be made.
    static constexpr int kConnectMs = 2000;

protected:
    // The socket's bytes as the line's: RFC 2217 takes its commands out here.
    virtual QByteArray FromSocket(const QByteArray &Bytes) { return Bytes; }
    // Reads what the socket holds into the line's buffer; false on nothing.
    bool Fill();
    // Throws EPortLost when the socket no longer stands for a live link.
    void ThrowOnFailure(const char *Operation);
    QTcpSocket &Socket() { return *FSocket; }
    QString Name() const { return FName; }

    QByteArray FIn; // line bytes received and not read yet

private:
    std::unique_ptr<QTcpSocket> FSocket;
    QString FName;
};
