// Port names: a device path stays what it is; tcp:// and rfc2217:// name a
// host and a TCP port, and a malformed name is refused with a clear reason.
#include "uLineTransport.h"

#include <gtest/gtest.h>

namespace {

struct TGood {
    const char *Name;
    TPortAddress::TKind Kind;
    const char *Host;
    int Port;
    const char *Text;
};

struct TBad {
    const char *Name;
    const char *Reason; // a part of the Russian reason
};

} // namespace

TEST(PortName, DevicesAndNetworkPortsAreTakenApart) {
    using K = TPortAddress::TKind;
    const TGood Rows[] = {
        {"/dev/ttyUSB0", K::Serial, "", 0, "/dev/ttyUSB0"},
        {"ttyS0", K::Serial, "", 0, "ttyS0"},
        {"COM1", K::Serial, "", 0, "COM1"},
        {"/dev/serial/by-id/usb-FTDI_FT232R-if00-port0", K::Serial, "", 0,
         "/dev/serial/by-id/usb-FTDI_FT232R-if00-port0"},
        {" /tmp/ttyV0 ", K::Serial, "", 0, "/tmp/ttyV0"},
        {"tcp://10.0.0.7:4001", K::Tcp, "10.0.0.7", 4001, "tcp://10.0.0.7:4001"},
        {"TCP://converter.plant.local:502", K::Tcp, "converter.plant.local", 502, "tcp://converter.plant.local:502"},
        {"rfc2217://127.0.0.1:2217", K::Rfc2217, "127.0.0.1", 2217, "rfc2217://127.0.0.1:2217"},
        {"rfc2217://[fe80::1]:65535", K::Rfc2217, "fe80::1", 65535, "rfc2217://[fe80::1]:65535"},
        {"tcp://a:1", K::Tcp, "a", 1, "tcp://a:1"},
    };
    for (const TGood &Row : Rows) {
        SCOPED_TRACE(Row.Name);
        TPortAddress A;
        QString Error;
        ASSERT_TRUE(ParsePortName(QString::fromUtf8(Row.Name), &A, &Error)) << Error.toStdString();
        EXPECT_EQ(A.Kind, Row.Kind);
        EXPECT_EQ(A.Host, QString::fromUtf8(Row.Host));
        EXPECT_EQ(A.TcpPort, Row.Port);
        EXPECT_EQ(A.Text(), QString::fromUtf8(Row.Text));
        EXPECT_EQ(A.IsNetwork(), Row.Kind != K::Serial);
    }
}

TEST(PortName, MalformedNamesAreRefusedWithTheReason) {
    const TBad Rows[] = {
        {"", "Не указан порт"},
        {"   ", "Не указан порт"},
        {"tcp://", "Не указан узел"},
        {"tcp://:4001", "Не указан узел"},
        {"tcp://10.0.0.7", "Не указан порт TCP"},
        {"rfc2217://host", "Не указан порт TCP"},
        {"tcp://10.0.0.7:0", "от 1 до 65535"},
        {"tcp://10.0.0.7:65536", "от 1 до 65535"},
        {"tcp://10.0.0.7:99999999999", "от 1 до 65535"},
        {"tcp://10.0.0.7:port", "не имеет вида"},
        {"tcp://10.0.0.7:4001/", "не имеет вида"},
        {"tcp://host name:4001", "не имеет вида"},
        {"tcp://-host:4001", "Неверное имя узла"},
        {"tcp://host_1:4001", "Неверное имя узла"},
        {"tcp://[zz::1]:4001", "Неверный адрес IPv6"},
        {"udp://10.0.0.7:4001", "Неизвестный вид порта"},
        {"telnet://10.0.0.7:23", "Неизвестный вид порта"},
        {"://10.0.0.7:23", "Неизвестный вид порта"},
    };
    for (const TBad &Row : Rows) {
        SCOPED_TRACE(Row.Name);
        TPortAddress A;
        A.Device = QStringLiteral("untouched");
        QString Error;
        EXPECT_FALSE(ParsePortName(QString::fromUtf8(Row.Name), &A, &Error));
        EXPECT_TRUE(Error.contains(QString::fromUtf8(Row.Reason))) << Error.toStdString();
        EXPECT_EQ(A.Device, QStringLiteral("untouched")) << "a refused name leaves the address alone";
    }
}
