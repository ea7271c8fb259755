#pragma once

#include <QString>
#include <QWidget>

class QTimer;

// The page a document shows while it opens: its name, a busy bar and an empty container that
// the tips module fills with its strip. It reports when the loading time is over; the main
// window then replaces it by the document's view. Owned by the central area's tab.
class KLoadingPage : public QWidget
{
    Q_OBJECT
public:
    KLoadingPage(const QString& appType, const QString& title, int loadingMs,
                 QWidget* parent = nullptr);

    QString appType() const { return m_appType; }
    QString title() const { return m_title; }
    QWidget* tipsContainer() const { return m_container; }

    void startLoading();

signals:
    void loadingFinished();

private:
    QString m_appType;
    QString m_title;
    QWidget* m_container;
    QTimer* m_timer;
};
