// Qt's own widgets under the locale the environment names: the file dialog's
// sizes, dates and types follow the program's conventions (Russian where the
// environment names no country), while the C library keeps the environment's
// locale. ctest runs this file under C.UTF-8, under LANG=C alone and under
// de_DE.UTF-8; LANX1_EXPECTED_LANGUAGE names the language expected.
#include "TestEnvironment.h"
#include "UiTestSupport.h"
#include "uFormat.h"
#include "uQtTranslations.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileSystemModel>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <clocale>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {
bool Taken = false;
} // namespace

TEST(QtSystemLocale, FollowsTheProgramsConventions) {
    const QString Expected = qEnvironmentVariable("LANX1_EXPECTED_LANGUAGE", QStringLiteral("ru"));
    EXPECT_EQ(QLocale::system().name().left(2), Expected);
    EXPECT_EQ(Taken, Expected == QStringLiteral("ru"));
    EXPECT_EQ(QLocale().name().left(2), Expected);
}

TEST(QtSystemLocale, TheCLibraryKeepsItsDecimalPoint) {
    EXPECT_STREQ(std::localeconv()->decimal_point, ".");
    EXPECT_DOUBLE_EQ(std::strtod("1.5", nullptr), 1.5);
}

TEST(QtSystemLocale, FileDialogsWriteSizesDatesAndTypesSo) {
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    QFile File(QDir(Dir.path()).filePath(QStringLiteral("ttTypical.txt")));
    ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    File.write(QByteArray(296, 'x'));
    File.close();
    ASSERT_TRUE(QDir(Dir.path()).mkdir(QStringLiteral("Архив")));

    QFileSystemModel Model;
    const QModelIndex Root = Model.setRootPath(Dir.path());
    ASSERT_TRUE(WaitFor([&] {
        return Model.rowCount(Root) == 2 && !Model.data(Model.index(0, 3, Root)).toString().isEmpty();
    }));
    const QModelIndex FileRow = Model.index(QDir(Dir.path()).filePath(QStringLiteral("ttTypical.txt")));
    const QModelIndex DirRow = Model.index(QDir(Dir.path()).filePath(QStringLiteral("Архив")));
    const QString Size = Model.data(FileRow.siblingAtColumn(1)).toString();
    const QString Date = Model.data(FileRow.siblingAtColumn(3)).toString();
    const QString Type = Model.data(DirRow.siblingAtColumn(2)).toString();
    EXPECT_EQ(Size, QLocale::system().formattedDataSize(296));
    if (QLocale::system().language() == QLocale::Russian) {
        EXPECT_TRUE(Size.startsWith(QStringLiteral("296 байт"))) << Size.toStdString();
        EXPECT_FALSE(Date.contains(QRegularExpression(QStringLiteral("[A-Za-z]")))) << Date.toStdString();
    }
    EXPECT_EQ(Type, QStringLiteral("Папка"));
}

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    Taken = MakeQtSystemLocaleDisplayLocale();
    QApplication App(argc, argv);
    QLocale::setDefault(DisplayLocale(QLocale::system()));
    InstallQtTranslations(App);
    PinTestClock();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
