/*
 * Shows a loading strip: a lamp picture, one line of rotating tips and an optional F1 hint row.
 * The constructor builds and connects the children, initInfoProvider() attaches the source of
 * tips, and startCarousel() then fetches the first tip and shows the strip; a start without the
 * source does nothing. From there the line's timeout, or a lamp click in debug mode, drives
 * onCarousel(), which moves on by one tip. A click on the line and a press of F1 both end in
 * openInnerBrowser(), which opens the link of the tip shown at that moment.
 */
#include "kveskloadingtipswidget.h"

#include "kveskaccessiblefactory.h"
#include "kveskscrolllabel.h"
#include "kveskstripsettings.h"
#include "kveskusageevent.h"

#include "carousel/kloadinginfoprovider.h"
#include "data/kveskloadingtipshelper.h"

#include "kveskara/kveskapplication.h"
#include "kveskara/kveskcentralarea.h"
#include "kveskara/kveskmainwindow.h"
#include "kveskara/kveskpluginwidget.h"
#include "kveskara/kveskskin.h"
#include "orvlite/kdrawhelper.h"
#include "orvlite/klitebutton.h"
#include "orvlite/kliteclickablelabel.h"
#include "orvlite/klitestyle.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

int scaled(int designPixels)
{
    // The cast drops any fraction left by the scaling, so a result of 18.75 would become 18.
    return static_cast<int>(KLiteStyle::dpiScaled(designPixels));
}

const QString& themeClassName()
{
    // Taken from the meta object, so renaming the widget class also changes the key under which
    // the theme's colours are looked up.
    static const QString name
        = QString::fromLatin1(KVeskLoadingTipsWidget::staticMetaObject.className());
    return name;
}

// A text of the F1 hint row: plain themed text, no hover cursor, no active state.
KLiteClickableLabel* makeHintLabel(const QString& text, const QFont& font, QWidget* parent)
{
    auto* label = new KLiteClickableLabel(parent);
    label->applyThemeClass(themeClassName(), false);
    label->setCustomTextPropName(QStringLiteral("descTextColor"));
    label->setHoverCursorMode(false);
    label->setStateActive(false);
    label->setFixedHeight(scaled(20));
    label->setFont(font);
    label->setText(text);
    label->setAccessibleName(text);
    return label;
}

// A picture, not a button: it never takes the mouse, so it shows no pressed or hovered panel.
void makeDecoration(KLiteButton* button)
{
    button->setAttribute(Qt::WA_TransparentForMouseEvents);
}

// The themed icon, or the one the button has when the theme has none to give: after
// DeleteFactoryImpl the icon resource is gone, and the icons already set still draw.
void setThemedIcon(KLiteButton* button, const QString& name)
{
    const QIcon icon = KDrawHelper::loadIcon(name);
    if (!icon.isNull())
        button->setIcon(icon);
}

} // namespace

KVeskLoadingTipsWidget::KVeskLoadingTipsWidget(KVeskLoadingTipsHelper* helper,
                                               const QString& strType, QWidget* parent)
    : QWidget(parent)
    , m_strType(strType)
    , m_pHelper(helper)
{
    // Paired with the release in the destructor; the two must stay balanced, because the
    // accessibility factory is installed and removed by that count.
    KVeskAccessibleFactory::acquire();
    m_pLampButton = new KLiteButton(this);
    m_pLampButton->setAccessibleName(tr("Loading tips"));
    m_pLampButton->setIconSize(KLiteStyle::dpiScaledSize(40, 40));
    m_pLampButton->setFixedSize(scaled(40), scaled(40));
    // With "debug_click" the lamp steps the carousel.
    if (!KVeskStripSettings::debugClick())
        makeDecoration(m_pLampButton);

    m_pCarouselLabel = new KVeskScrollLabel(m_pHelper, this);
    m_pCarouselLabel->setFixedHeight(scaled(20));
    m_pCarouselLabel->setType(m_strType);

    // Null when the slogan is switched off; the layout then gets neither the row nor the gap above
    // it.
    QHBoxLayout* f1Row = createF1Row();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addStretch(0);
    layout->addWidget(m_pLampButton, 1, Qt::AlignHCenter);
    layout->addSpacing(scaled(15));
    layout->addWidget(m_pCarouselLabel, 1, Qt::AlignHCenter);
    if (f1Row) {
        layout->addSpacing(scaled(10));
        layout->addLayout(f1Row, 0);
    }
    layout->addStretch(0);

    // Run once by hand, since skinChanged reports later changes only, and after the children
    // exist, since it skips those that are null.
    onUpdateColor();
    if (KVeskApplication* app = qobject_cast<KVeskApplication*>(QCoreApplication::instance())) {
        if (KVeskSkin* skin = app->veskSkin())
            connect(skin, &KVeskSkin::skinChanged, this, &KVeskLoadingTipsWidget::onUpdateColor);
    }
    // The carousel has one driver at a time: in debug mode the timeout stays unconnected, so tips
    // change on lamp clicks and not by themselves.
    if (KVeskStripSettings::debugClick())
        connect(m_pLampButton, &KLiteButton::clicked, this, &KVeskLoadingTipsWidget::onCarousel);
    else
        connect(m_pCarouselLabel, &KVeskScrollLabel::signalTimeout, this,
                &KVeskLoadingTipsWidget::onCarousel);
    connect(m_pCarouselLabel, &KVeskScrollLabel::signalClicked, this,
            &KVeskLoadingTipsWidget::openInnerBrowser);
}

KVeskLoadingTipsWidget::~KVeskLoadingTipsWidget()
{
    // The line is a child widget, deleted later by the QWidget destructor, so it can still be
    // stopped here.
    stopCarousel();
    KVeskAccessibleFactory::release();
}

// Builds the hint row, or returns null when the slogan is off. Its widgets are children of the
// strip from the start, whereas the row itself has no parent until the constructor adds it to the
// layout.
QHBoxLayout* KVeskLoadingTipsWidget::createF1Row()
{
    if (!KVeskStripSettings::sloganEnabled())
        return nullptr;

    QFont font(QStringLiteral("Microsoft YaHei UI"));
    font.setPixelSize(scaled(12));
    // Parented when the strip's layout takes it.
    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(0);
    // Any other slogan type gives a row with two stretches and no widgets. That row is not null,
    // so the constructor still adds the gap of 10 design pixels, and m_pF1Button is not created.
    if (KVeskStripSettings::sloganType() == 2) {
        m_pF1PrefixLabel = makeHintLabel(tr("Press F1 in the."), font, this);
        m_pF1Button = new KLiteButton(this);
        m_pF1Button->setIconSize(KLiteStyle::dpiScaledSize(30, 22));
        m_pF1Button->setFixedSize(scaled(30), scaled(22));
        m_pF1Button->setAccessibleName(QStringLiteral("F1"));
        makeDecoration(m_pF1Button);
        m_pF1SuffixLabel = makeHintLabel(tr("office question so easy."), font, this);
        row->addWidget(m_pF1PrefixLabel, 0);
        row->addSpacing(scaled(4));
        row->addWidget(m_pF1Button, 0);
        row->addSpacing(scaled(4));
        row->addWidget(m_pF1SuffixLabel, 0);
    }
    row->addStretch(0);
    return row;
}

// Must come before startCarousel(), which needs the provider made here. The unique connection
// keeps a repeated call from making one F1 press run the slot twice.
void KVeskLoadingTipsWidget::initInfoProvider()
{
    if (!m_pHelper)
        return;
    // Every strip of the process hears every F1 press; a visible one reacts.
    connect(m_pHelper.data(), &KVeskLoadingTipsHelper::sigShortcutExecute, this,
            &KVeskLoadingTipsWidget::onShortCutExecute, Qt::UniqueConnection);
    m_pInfoProvider = new KLoadingInfoProvider(m_strType, m_pHelper, this);
}

// Starts the rotation afresh. With no tip to give it returns before show(), so the strip is not
// shown from here and no show event is posted.
void KVeskLoadingTipsWidget::startCarousel()
{
    if (!m_pInfoProvider || !m_pCarouselLabel)
        return;
    m_pInfoProvider->reSetIndex();
    CarouselInfo info;
    if (!m_pInfoProvider->nextInfo(info))
        return;
    // A single tip stays in place: scrolling starts only when there is another one to move to.
    if (m_pInfoProvider->hasMultipleInfos())
        m_pCarouselLabel->startScroll();
    // Counts the tips set since this start: the first one plus two steps of onCarousel() make 3,
    // the number stopCarousel() hands to the line.
    m_count = 1;
    m_pCarouselLabel->setCurrentCarouseInfo(info);
    // Posted once for each successful start, not for each tip.
    postSloganShowEvent();
    helperLog(QStringLiteral("startCarousel"));
    show();
}

// Also run by the destructor, so it may follow an explicit stop.
void KVeskLoadingTipsWidget::stopCarousel()
{
    if (!m_pCarouselLabel)
        return;
    m_pCarouselLabel->stopScroll(m_count);
    helperLog(QStringLiteral("stopCarousel"));
}

void KVeskLoadingTipsWidget::onCarousel()
{
    if (!m_pCarouselLabel || !m_pInfoProvider)
        return;
    CarouselInfo info;
    // With no next tip, the line keeps its current one and the count stays unchanged.
    if (!m_pInfoProvider->nextInfo(info))
        return;
    m_pCarouselLabel->setCurrentCarouseInfo(info);
    ++m_count;
}

void KVeskLoadingTipsWidget::onUpdateColor()
{
    if (m_pLampButton)
        setThemedIcon(m_pLampButton, QStringLiteral("loadingtips_lamp"));
    if (m_pF1Button)
        setThemedIcon(m_pF1Button, QStringLiteral("loadingtips_f1"));
    if (!m_pCarouselLabel)
        return;
    // Both line colours are looked up under the strip's class name, not the line's own.
    m_pCarouselLabel->setClickableColor(KDrawHelper::getColorFromTheme(
        themeClassName(), QStringLiteral("carouseTextColor"), QColor(QStringLiteral("#417FF9"))));
    m_pCarouselLabel->updateTextColor();
    m_pCarouselLabel->setUnclickableColor(KDrawHelper::getColorFromTheme(
        themeClassName(), QStringLiteral("carouseUnClickableTextColor"),
        QColor(QStringLiteral("#4F5D79"))));
    m_pCarouselLabel->updateTextColor();
}

// Reached from a click on the line and from F1. Each condition that prevents opening logs its own
// reason before returning.
void KVeskLoadingTipsWidget::openInnerBrowser()
{
    helperLog(QStringLiteral("openInnerBrowser"));
    if (!isVisible()) {
        helperLog(QStringLiteral("openInnerBrowser !isVisible"));
        return;
    }
    if (!m_pCarouselLabel) {
        helperLog(QStringLiteral("openInnerBrowser !m_pCarouselLabel"));
        return;
    }
    const QString url = m_pCarouselLabel->currentInfo().url;
    if (url.isEmpty()) {
        helperLog(QStringLiteral("openInnerBrowser url isEmpty"));
        return;
    }
    // Only the current main window opens links, and only for the strip it holds.
    KVeskApplication* app = qobject_cast<KVeskApplication*>(QCoreApplication::instance());
    // Without a KVeskApplication, mw is null and the next test stops at its first half, so app is
    // not dereferenced.
    KVeskMainWindow* mw = app ? app->currentMainWindow() : nullptr;
    if (!mw || mw != app->findRelativeVeskMainWindow(this)) {
        helperLog(QStringLiteral("openInnerBrowser !mw"));
        return;
    }
    KVeskCentralArea* area = mw->centralArea();
    if (!area) {
        helperLog(QStringLiteral("openInnerBrowser !currentArea"));
        return;
    }
    area->addBrowserPage(url, true, KVeskPluginWidget::BrowserPage, nullptr,
                         QMap<QString, QVariant>());
    helperLog(QStringLiteral("openInnerBrowser addBrowserPage"));
}

void KVeskLoadingTipsWidget::onShortCutExecute()
{
    helperLog(QStringLiteral("onShortCutExecute"));
    if (!isVisible())
        return;
    // Posted before the attempt to open, so a press on a visible strip is reported even if the tip
    // has no link.
    postF1ClickEvent();
    openInnerBrowser();
}

void KVeskLoadingTipsWidget::postSloganShowEvent()
{
    if (!KVeskUsageEvent::serviceAvailable())
        return;
    KVeskUsageEvent::Fields fields;
    // The type is sent in upper case: a strip made with "doc" reports "DOC".
    fields.insert(QStringLiteral("type"), m_strType.toUpper());
    fields.insert(QStringLiteral("slogan_name"), KVeskUsageEvent::sloganName());
    fields.insert(QStringLiteral("version"), KVeskUsageEvent::version());
    KVeskUsageEvent::post(QStringLiteral("doc_open_slogan_show"), fields);
}

void KVeskLoadingTipsWidget::postF1ClickEvent()
{
    if (!m_pCarouselLabel || !KVeskUsageEvent::serviceAvailable())
        return;
    // Unlike the show event, this one starts from the line's entry fields and adds the common
    // three to them.
    KVeskUsageEvent::Fields fields = m_pCarouselLabel->entryFields();
    fields.insert(QStringLiteral("type"), m_strType.toUpper());
    fields.insert(QStringLiteral("slogan_name"), KVeskUsageEvent::sloganName());
    fields.insert(QStringLiteral("version"), KVeskUsageEvent::version());
    KVeskUsageEvent::post(QStringLiteral("doc_open_loading_f1click"), fields);
}

void KVeskLoadingTipsWidget::helperLog(const QString& line) const
{
    // logInfo() is static and needs no object; the helper's presence merely decides whether the
    // strip logs at all.
    if (m_pHelper)
        KVeskLoadingTipsHelper::logInfo(line);
}
