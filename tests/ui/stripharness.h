#pragma once

#include <QPointer>
#include <QString>

#include <memory>

class KLiteClickableLabel;
class KVeskLoadingTipsHelper;
class KVeskLoadingTipsWidget;
class KVeskMainWindow;
class KVeskScrollLabel;
class QLabel;
class QWidget;

// A strip placed the way the factory places it: hidden, with its provider, in a zero-margin
// layout of a loading tab, in a shown main window made the current one. Owns the window and so
// the strip; the parts of the carousel line are found by their object names.
class StripHarness
{
public:
    explicit StripHarness(KVeskLoadingTipsHelper* helper,
                          const QString& strType = QStringLiteral("document"));
    ~StripHarness();

    KVeskMainWindow* window() const { return m_window.get(); }
    KVeskLoadingTipsWidget* strip() const { return m_strip; }
    KVeskScrollLabel* line() const;
    QWidget* page(const char* name) const;             // "curPage", "prevPage"
    KLiteClickableLabel* text(const char* name) const; // "curText", "prevText"
    QLabel* picture(const char* name) const;           // "curPicture", "prevPicture"
    void makeCurrent();

private:
    std::unique_ptr<KVeskMainWindow> m_window;
    QPointer<KVeskLoadingTipsWidget> m_strip;
};
