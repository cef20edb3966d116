#include "uSerialTransport.h"

#include "uTransmitter.h"

#include <QLoggingCategory>
#include <QSerialPort>

Q_DECLARE_LOGGING_CATEGORY(lcTransmitter)

namespace {

QSerialPort::DataBits ToDataBits(const QString &Text) {
    switch (Text.toInt()) {
    case 5: return QSerialPort::Data5;
    case 6: return QSerialPort::Data6;
    case 7: return QSerialPort::Data7;
    default: return QSerialPort::Data8;
    }
}

QSerialPort::StopBits ToStopBits(const QString &Text) {
    if (Text == QLatin1String("1.5"))
        return QSerialPort::OneAndHalfStop;
    return Text == QLatin1String("2") ? QSerialPort::TwoStop : QSerialPort::OneStop;
}

QSerialPort::Parity ToParity(const QString &Text) {
    if (Text == QLatin1String("Odd"))
        return QSerialPort::OddParity;
    if (Text == QLatin1String("Even"))
        return QSerialPort::EvenParity;
    if (Text == QLatin1String("Mark"))
        return QSerialPort::MarkParity;
    return Text == QLatin1String("Space") ? QSerialPort::SpaceParity : QSerialPort::NoParity;
}

} // namespace

TSerialTransport::TSerialTransport() : FPort(std::make_unique<QSerialPort>()) {}

TSerialTransport::~TSerialTransport() {
    Close();
}

bool TSerialTransport::Open(const TPortAddress &Address, const TPortSettings &S, QString &Reason,
                            TPortOpenFailure &Failure) {
    Close();
    FPort->setPortName(Address.Device);
    // Settings given before open are applied by the open itself, which
    // fails when the port refuses one of them.
    ApplySettings(S);
    if (FPort->open(QIODevice::ReadWrite))
        return true;
    Reason = FPort->errorString();
    Failure = TPortOpenFailure::Of(Address.Device, *FPort);
    return false;
}

void TSerialTransport::Close() {
    if (FPort->isOpen())
        FPort->close();
}

bool TSerialTransport::IsOpen() const {
    return FPort->isOpen();
}

bool TSerialTransport::ApplySettings(const TPortSettings &S) {
    bool Ok = FPort->setBaudRate(S.BaudRateValue());
    Ok = FPort->setDataBits(ToDataBits(S.DataBits)) && Ok;
    Ok = FPort->setStopBits(ToStopBits(S.StopBits)) && Ok;
    Ok = FPort->setParity(ToParity(S.Parity)) && Ok;
    if (S.FlowControl == QLatin1String("Hardware"))
        Ok = FPort->setFlowControl(QSerialPort::HardwareControl) && Ok;
    else if (S.FlowControl == QLatin1String("Software"))
        Ok = FPort->setFlowControl(QSerialPort::SoftwareControl) && Ok;
    else if (S.FlowControl == QLatin1String("None"))
        Ok = FPort->setFlowControl(QSerialPort::NoFlowControl) && Ok;
    return Ok;
}

QString TSerialTransport::ErrorText() const {
    return FPort->errorString();
}

qint64 TSerialTransport::BytesAvailable() {
    return FPort->bytesAvailable();
}

QByteArray TSerialTransport::Read(qint64 Max) {
    return Max < 0 ? FPort->readAll() : FPort->read(Max);
}

void TSerialTransport::ThrowOnFailure(const char *Operation) {
    const QSerialPort::SerialPortError Error = FPort->error();
    if (Error == QSerialPort::NoError || Error == QSerialPort::TimeoutError)
        return;
    // The error code says what happened (a vanished device is ResourceError);
    // the text beside it is the system's last word and may be stale.
    const QString Text = QStringLiteral("%1 %2 failed (serial port error %3: %4)")
                             .arg(QLatin1String(Operation), FPort->portName())
                             .arg(int(Error))
                             .arg(FPort->errorString());
    qCWarning(lcTransmitter).noquote() << Text;
    throw EPortLost(Text.toStdString());
}

bool TSerialTransport::WaitForReadyRead(int Ms) {
    FPort->clearError();
    if (FPort->waitForReadyRead(Ms))
        return true;
    ThrowOnFailure("read");
    return false;
}

void TSerialTransport::Write(const QByteArray &Data) {
    FPort->clearError();
    if (FPort->write(Data) != Data.size()) {
        ThrowOnFailure("write");
        throw EPortLost("write to " + FPort->portName().toStdString() + " failed");
    }
}

qint64 TSerialTransport::BytesToWrite() {
    return FPort->bytesToWrite();
}

bool TSerialTransport::WaitForBytesWritten(int Ms) {
    FPort->clearError();
    if (FPort->waitForBytesWritten(Ms))
        return true;
    ThrowOnFailure("write");
    return false;
}

void TSerialTransport::Clear() {
    FPort->clearError();
    FPort->clear(QSerialPort::AllDirections);
    ThrowOnFailure("purge");
}
