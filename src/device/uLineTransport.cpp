#include "uLineTransport.h"

#include "uSerialTransport.h"
#include "uTcpTransport.h"

#include <QHostAddress>
#include <QRegularExpression>

QString TPortAddress::Text() const {
    if (Kind == TKind::Serial)
        return Device;
    const QString Scheme = Kind == TKind::Tcp ? QStringLiteral("tcp://") : QStringLiteral("rfc2217://");
    const QString ShownHost = Host.contains(u':') ? u'[' + Host + u']' : Host;
    return Scheme + ShownHost + u':' + QString::number(TcpPort);
}

bool ParsePortName(const QString &Name, TPortAddress *Address, QString *Error) {
    const auto Fail = [Error](const QString &Why) {
        if (Error)
            *Error = Why;
        return false;
    };
    const QString Text = Name.trimmed();
    TPortAddress A;
    const qsizetype Scheme = Text.indexOf(QLatin1String("://"));
    if (Scheme < 0) {
        if (Text.isEmpty())
            return Fail(QStringLiteral("Не указан порт"));
        A.Device = Text;
        if (Address)
            *Address = A;
        return true;
    }
    const QString Kind = Text.left(Scheme).toLower();
    if (Kind == QLatin1String("tcp"))
        A.Kind = TPortAddress::TKind::Tcp;
    else if (Kind == QLatin1String("rfc2217"))
        A.Kind = TPortAddress::TKind::Rfc2217;
    else
        return Fail(QStringLiteral("Неизвестный вид порта «%1»: возможны tcp://УЗЕЛ:ПОРТ и rfc2217://УЗЕЛ:ПОРТ")
                        .arg(Text));
    const QString Rest = Text.mid(Scheme + 3);
    // HOST:PORT, or [IPv6]:PORT; nothing after the port.
    static const QRegularExpression Form(QStringLiteral("^(?:\\[([^\\]/\\s]+)\\]|([^:/\\[\\]\\s]+)):(\\d+)$"));
    const QRegularExpressionMatch M = Form.match(Rest);
    if (!M.hasMatch()) {
        if (Rest.isEmpty() || Rest.startsWith(u':'))
            return Fail(QStringLiteral("Не указан узел в имени порта «%1»").arg(Text));
        if (!Rest.contains(u':'))
            return Fail(QStringLiteral("Не указан порт TCP в имени «%1» (например, %2:4001)").arg(Text, Text));
        return Fail(QStringLiteral("Имя порта «%1» не имеет вида %2://УЗЕЛ:ПОРТ").arg(Text, Kind));
    }
    A.Host = M.captured(1).isEmpty() ? M.captured(2) : M.captured(1);
    if (!M.captured(1).isEmpty() && QHostAddress(A.Host).protocol() != QAbstractSocket::IPv6Protocol)
        return Fail(QStringLiteral("Неверный адрес IPv6 в имени порта «%1»").arg(Text));
    static const QRegularExpression HostName(QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?(\\.[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?)*$"));
    if (M.captured(1).isEmpty() && !HostName.match(A.Host).hasMatch())
        return Fail(QStringLiteral("Неверное имя узла «%1» в имени порта «%2»").arg(A.Host, Text));
    bool Ok = false;
    const uint Port = M.captured(3).toUInt(&Ok);
    if (!Ok || Port < 1 || Port > 65535)
        return Fail(QStringLiteral("Порт TCP в имени «%1» должен быть от 1 до 65535").arg(Text));
    A.TcpPort = static_cast<quint16>(Port);
    if (Address)
        *Address = A;
    return true;
}

std::unique_ptr<TLineTransport> TLineTransport::For(const TPortAddress &Address) {
    switch (Address.Kind) {
    case TPortAddress::TKind::Tcp: return std::make_unique<TTcpTransport>();
    case TPortAddress::TKind::Rfc2217: return nullptr; // not yet spoken
    case TPortAddress::TKind::Serial: break;
    }
    return std::make_unique<TSerialTransport>();
}
