#pragma once

#include "kveskusageevent.h"

#include "data/carouselinfo.h"

#include <QColor>
#include <QPointer>
#include <QTimer>
#include <QWidget>

class KLiteClickableLabel;
class KVeskLoadingTipsHelper;
class QLabel;
class QPropertyAnimation;

// The carousel line of a tips strip: two pages of text and picture that scroll upward, the
// current entry entering from below while the previous one leaves at the top. Owns its pages,
// animations and tick timer; a child of its strip, which drives it.
class KVeskScrollLabel : public QWidget
{
    Q_OBJECT
public:
    explicit KVeskScrollLabel(KVeskLoadingTipsHelper* helper, QWidget* parent);
    ~KVeskScrollLabel() override;

    void setCurrentCarouseInfo(const CarouselInfo& info);
    void refreshContent();
    void updateTextColor();
    // Starts the tick timer unless it runs already; its phase is kept.
    void startScroll();
    void stopScroll(int count);
    void postTipsEvent(const QString& name);
    // A press on the current text, from the mouse or a screen reader's press action: the link
    // opens inside signalClicked(), then the click is reported.
    void pressCurrentText();

    // Set by the strip: its application type and the theme colours of linked and plain text.
    void setType(const QString& strType);
    void setClickableColor(const QColor& color);
    void setUnclickableColor(const QColor& color);

    // What the line shows of a title beside a picture of the given width (0 for none): the whole
    // title when it fits the line, else the title elided at the line's width in the line's font,
    // at the end of a word where one ends near the cut (the ellipsis alone when nothing of it
    // fits).
    // kvesk-tips measures titles with it, so its verdict is what the strip draws.
    static QString displayedTitle(const QString& title, int pictureWidth);

    const CarouselInfo& currentInfo() const { return m_info; }
    // What the events report about the current entry and its picture.
    KVeskUsageEvent::Fields entryFields() const;

    bool eventFilter(QObject* watched, QEvent* e) override;

signals:
    void signalTimeout();
    void signalClicked();

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    KLiteClickableLabel* m_pPrevTextLabel = nullptr;
    KLiteClickableLabel* m_pCurTextLabel = nullptr;
    QLabel* m_pPrevPicLabel = nullptr;
    QLabel* m_pCurPicLabel = nullptr;
    QWidget* m_pPrevPage = nullptr;
    QWidget* m_pCurPage = nullptr;
    QPropertyAnimation* m_pPrevAnimation = nullptr;
    QPropertyAnimation* m_pCurAnimation = nullptr;
    QTimer m_scrollTimer;
    CarouselInfo m_info;
    QString m_strType;
    QColor m_clickableColor;
    QColor m_unclickableColor;
    QPointer<KVeskLoadingTipsHelper> m_pHelper;
    // Status word of the last picture request; empty when the picture was available.
    QString m_picFailReason;
};
