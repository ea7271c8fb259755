// What the module takes from the host's libraries is exactly the list of docs/integrating.md:
// every symbol that the staged module or its companion imports from one of our host libraries
// is listed there under the library that exports it, and every listed symbol is still imported.
// A real host brings its own libraries; ours export more, for the host application and tests.

#include "kstagetree.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

namespace {

const QString kPage = QStringLiteral(KVESK_SOURCE_DIR "/docs/integrating.md");
const QString kSection = QStringLiteral("## What the host's libraries must export");
const QString kPluginFolder = QStringLiteral(KVESK_STAGE_DIR "/plugins/kveskloadingtips/");
const QString kLibraryFolder = QStringLiteral(KVESK_STAGE_DIR "/lib/");

// The C++ name as the page writes it: demangled, without the parameter list (one line covers
// the overloads of an operation).
QString pageName(const QString& mangled)
{
    int status = 0;
    const std::unique_ptr<char, decltype(&std::free)> name(
        abi::__cxa_demangle(mangled.toLatin1().constData(), nullptr, nullptr, &status), &std::free);
    const QString readable = status == 0 ? QString::fromLatin1(name.get()) : mangled;
    return readable.section(QLatin1Char('('), 0, 0);
}

// The listed symbols by library file, from the section's tables under a "### `lib...so`"
// heading each.
QMap<QString, QStringList> listedSymbols(const QString& page)
{
    QMap<QString, QStringList> listed;
    const int start = page.indexOf(kSection);
    if (start < 0)
        return listed;
    const int end = page.indexOf(QLatin1String("\n## "), start + kSection.size());
    const QString section = page.mid(start, end < 0 ? -1 : end - start);
    const QRegularExpression heading(QStringLiteral("^### `(lib\\w+\\.so)`"));
    const QRegularExpression row(QStringLiteral("^\\| [^|`]+ \\| ((?:`[^`]+` ?)+) \\|$"));
    const QRegularExpression span(QStringLiteral("`([^`]+)`"));
    QString library;
    for (const QString& line : section.split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch h = heading.match(line);
        if (h.hasMatch()) {
            library = h.captured(1);
            continue;
        }
        const QRegularExpressionMatch r = row.match(line);
        if (!r.hasMatch() || library.isEmpty())
            continue;
        QRegularExpressionMatchIterator spans = span.globalMatch(r.captured(1));
        while (spans.hasNext())
            listed[library].append(spans.next().captured(1));
    }
    return listed;
}

} // namespace

class tst_HostImports : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void importsAreListed_data();
    void importsAreListed();
    void listedSymbolsAreExportedAndImported();

private:
    // What each staged file imports from our host libraries, as the page names it, with the
    // libraries that export it.
    QMap<QString, QSet<QString>> hostImports(const QString& file) const;

    QMap<QString, QStringList> m_listed;
    QMap<QString, QSet<QString>> m_exports; // mangled name -> library files exporting it
};

void tst_HostImports::initTestCase()
{
    QFile page(kPage);
    QVERIFY2(page.open(QIODevice::ReadOnly), qPrintable(kPage));
    m_listed = listedSymbols(QString::fromUtf8(page.readAll()));
    QVERIFY2(!m_listed.isEmpty(), "the page lists nothing under its export section");

    const QStringList libraries = QDir(kLibraryFolder).entryList({QStringLiteral("lib*.so")});
    QVERIFY2(!libraries.isEmpty(), qPrintable(kLibraryFolder));
    for (const QString& library : libraries) {
        const QStringList exported = KStageTree::dynamicSymbols(kLibraryFolder + library,
                                                                KStageTree::Symbols::Exported);
        QVERIFY2(!exported.isEmpty(), qPrintable("nm could not read " + library));
        for (const QString& symbol : exported)
            m_exports[symbol].insert(library);
    }
    for (auto it = m_listed.cbegin(); it != m_listed.cend(); ++it)
        QVERIFY2(libraries.contains(it.key()), qPrintable("the page lists " + it.key()));
}

QMap<QString, QSet<QString>> tst_HostImports::hostImports(const QString& file) const
{
    QMap<QString, QSet<QString>> imports;
    const QStringList symbols = KStageTree::dynamicSymbols(file, KStageTree::Symbols::Imported);
    for (const QString& symbol : symbols) {
        const auto exporters = m_exports.constFind(symbol);
        if (exporters != m_exports.cend())
            imports[pageName(symbol)] += *exporters;
    }
    return imports;
}

void tst_HostImports::importsAreListed_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("module") << "libkveskloadingtips.so";
    QTest::newRow("companion") << "libkveskloadingtips_knetwork.so";
}

void tst_HostImports::importsAreListed()
{
    QFETCH(QString, file);
    const QMap<QString, QSet<QString>> imports = hostImports(kPluginFolder + file);
    QVERIFY2(!imports.isEmpty(), qPrintable("nm found no host symbol in " + file));

    QStringList unlisted;
    for (auto it = imports.cbegin(); it != imports.cend(); ++it) {
        bool listed = false;
        for (const QString& library : it.value())
            listed = listed || m_listed.value(library).contains(it.key());
#ifdef KVESK_SANITIZED_BUILD
        // The undefined-behaviour checks of a sanitizer build read the type information of
        // every polymorphic class they see a call on; the normal build holds the shipped list.
        listed = listed || it.key().startsWith(QLatin1String("typeinfo for "));
#endif
        if (!listed)
            unlisted.append(it.key() + QStringLiteral(" (") + it.value().values().join(", ")
                            + QLatin1Char(')'));
    }
    QVERIFY2(unlisted.isEmpty(),
             qPrintable(file + " imports what the page does not list:\n" + unlisted.join('\n')));
}

void tst_HostImports::listedSymbolsAreExportedAndImported()
{
    QMap<QString, QSet<QString>> imported = hostImports(kPluginFolder + "libkveskloadingtips.so");
    const QMap<QString, QSet<QString>> companion
        = hostImports(kPluginFolder + "libkveskloadingtips_knetwork.so");
    for (auto it = companion.cbegin(); it != companion.cend(); ++it)
        imported[it.key()] += it.value();

    QStringList stale;
    for (auto it = m_listed.cbegin(); it != m_listed.cend(); ++it) {
        for (const QString& symbol : it.value()) {
            if (!imported.value(symbol).contains(it.key()))
                stale.append(symbol + QStringLiteral(" (") + it.key() + QLatin1Char(')'));
        }
    }
    QVERIFY2(stale.isEmpty(),
             qPrintable("listed, but not imported from that library:\n" + stale.join('\n')));
}

QTEST_GUILESS_MAIN(tst_HostImports)
#include "tst_hostimports.moc"
