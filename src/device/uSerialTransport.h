#pragma once
// The serial device behind the line interface: QSerialPort.
#include "uLineTransport.h"

class QSerialPort;

class TSerialTransport : public TLineTransport {
public:
    TSerialTransport();
    ~TSerialTransport() override;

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

private:
    // A time-out is the normal end of a wait; anything else is the port failing.
    void ThrowOnFailure(const char *Operation);

    std::unique_ptr<QSerialPort> FPort;
};
