/*
 * Builds the sample page of a loaded document. The constructor picks a table for a spreadsheet and
 * a text browser for the other types, whose HTML comes from sampleText(); either one fills the
 * widget through a single layout without margins.
 */
#include "kdocumentview.h"

#include <QTableWidget>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace {

constexpr int kRows = 30;
constexpr int kColumns = 10;

// The title is escaped in each branch, so "a<b" shows as text instead of starting a tag. A type
// that matches no branch gets the document page.
QString sampleText(const QString& appType, const QString& title)
{
    if (appType == QLatin1String("presentation"))
        return QStringLiteral("<div align=\"center\"><br><br><h1>%1</h1>"
                              "<p>Slide 1 of 1</p></div>")
            .arg(title.toHtmlEscaped());
    if (appType == QLatin1String("pdf"))
        return QStringLiteral("<h2>%1</h2><p>Page 1 of 1</p><p>This read-only page stands for "
                              "the opened file.</p>")
            .arg(title.toHtmlEscaped());
    return QStringLiteral("<h1>%1</h1><p>This page stands for the opened document. Open "
                          "another one with File › Open to see the loading tips again.</p>")
        .arg(title.toHtmlEscaped());
}

} // namespace

KDocumentView::KDocumentView(const QString& appType, const QString& title, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (appType == QLatin1String("spreadsheet")) {
        auto* table = new QTableWidget(kRows, kColumns, this);
        // The table takes ownership of the item.
        table->setItem(0, 0, new QTableWidgetItem(title));
        layout->addWidget(table);
        return;
    }
    auto* page = new QTextBrowser(this);
    page->setHtml(sampleText(appType, title));
    layout->addWidget(page);
}
