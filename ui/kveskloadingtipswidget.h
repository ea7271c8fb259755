#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class KLiteButton;
class KLiteClickableLabel;
class KLoadingInfoProvider;
class KVeskLoadingTipsHelper;
class KVeskScrollLabel;
class QHBoxLayout;

// The loading-tips strip placed in a host container while a document opens: a lamp, the
// carousel line and an optional F1 hint row. Owned by the container; owns its provider and its
// children; holds the coordinator through a guarded pointer only.
class KVeskLoadingTipsWidget : public QWidget
{
    Q_OBJECT
public:
    KVeskLoadingTipsWidget(KVeskLoadingTipsHelper* helper, const QString& strType, QWidget* parent);
    ~KVeskLoadingTipsWidget() override;

    void initInfoProvider();
    // Shows the provider's first entry and starts the tick timer when there are more.
    void startCarousel();
    void stopCarousel();

    void postSloganShowEvent();
    void postF1ClickEvent();

public slots:
    void openInnerBrowser();

private slots:
    void onCarousel();
    void onUpdateColor();
    void onShortCutExecute();

private:
    // The F1 hint row, or null when "slogan_enable" switches it off.
    QHBoxLayout* createF1Row();
    // The coordinator's switchable log, only while the coordinator lives.
    void helperLog(const QString& line) const;

    KLiteButton* m_pLampButton = nullptr;
    KVeskScrollLabel* m_pCarouselLabel = nullptr;
    KLiteClickableLabel* m_pF1PrefixLabel = nullptr;
    KLiteButton* m_pF1Button = nullptr;
    KLiteClickableLabel* m_pF1SuffixLabel = nullptr;
    QString m_strType;
    QPointer<KLoadingInfoProvider> m_pInfoProvider;
    QPointer<KVeskLoadingTipsHelper> m_pHelper;
    // Entries shown since the carousel last started.
    qint32 m_count = 1;
};
