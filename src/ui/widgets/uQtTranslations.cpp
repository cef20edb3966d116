#include "uQtTranslations.h"

#include "uSysUtils.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLoggingCategory>
#include <QTranslator>

Q_LOGGING_CATEGORY(lcTranslations, "lanx1.translations")

namespace {

// Texts of Qt's that its Russian catalogue does not have, by context and
// source text; asked after the catalogue, so a text the catalogue gains later
// is taken from it.
class TMissingQtTexts : public QTranslator {
public:
    using QTranslator::QTranslator;
    bool isEmpty() const override { return false; }
    QString translate(const char *Context, const char *Source, const char *, int) const override {
        struct TText {
            const char *Context, *Source, *Russian;
        };
        static const TText Texts[] = {
            {"QAbstractFileIconProvider", "Folder", "Папка"},
            {"QAbstractFileIconProvider", "File Folder", "Папка"},
            {"QAbstractFileIconProvider", "Drive", "Диск"},
            {"QAbstractFileIconProvider", "Shortcut", "Ярлык"},
            {"QAbstractFileIconProvider", "Unknown", "Неизвестно"},
        };
        if (!Context || !Source)
            return {};
        for (const TText &T : Texts)
            if (qstrcmp(Context, T.Context) == 0 && qstrcmp(Source, T.Source) == 0)
                return QString::fromUtf8(T.Russian);
        return {};
    }
};

bool InstallCatalogue(QCoreApplication &App) {
    const QStringList Folders = {QLibraryInfo::path(QLibraryInfo::TranslationsPath),
                                 JoinPath(ProgramDir(), QStringLiteral("translations"))};
    for (const QString &Folder : Folders) {
        auto *Translator = new QTranslator(&App);
        if (Translator->load(QStringLiteral("qtbase_ru"), Folder) && App.installTranslator(Translator)) {
            qCInfo(lcTranslations) << "Qt texts from" << Translator->filePath();
            return true;
        }
        delete Translator;
    }
    qCWarning(lcTranslations) << "no Russian catalogue of Qt's texts in" << Folders;
    return false;
}

} // namespace

bool InstallQtTranslations(QCoreApplication &App) {
    App.installTranslator(new TMissingQtTexts(&App));
    return InstallCatalogue(App);
}
