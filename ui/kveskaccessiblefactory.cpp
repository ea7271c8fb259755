#include "kveskaccessiblefactory.h"

#include "kveskloadingtipswidget.h"
#include "kveskscrolllabel.h"
#include "kveskstripsettings.h"

#include "orvlite/klitebutton.h"

#include <QAccessibleWidget>

namespace {

int g_strips = 0;

// The carousel line as one object: name and description are the line's own (set as each tip is
// shown); pressing it does what a click on the tip does.
class KTipLineAccessible : public QAccessibleWidget
{
public:
    explicit KTipLineAccessible(KVeskScrollLabel* line)
        : QAccessibleWidget(line, QAccessible::StaticText)
    {
    }

    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    QStringList actionNames() const override
    {
        return hasLink() ? QStringList{pressAction()} : QStringList();
    }
    QStringList keyBindingsForAction(const QString& actionName) const override
    {
        if (actionName == pressAction() && hasLink())
            return QStringList{QStringLiteral("F1")};
        return QStringList();
    }
    void doAction(const QString& actionName) override
    {
        if (actionName == pressAction() && hasLink())
            line()->pressCurrentText();
    }

private:
    KVeskScrollLabel* line() const { return static_cast<KVeskScrollLabel*>(widget()); }
    bool hasLink() const { return !line()->currentInfo().url.isEmpty(); }
};

QAccessibleInterface* stripAccessible(const QString& className, QObject* object)
{
    if (className == QLatin1String("KVeskScrollLabel")) {
        if (auto* line = qobject_cast<KVeskScrollLabel*>(object))
            return new KTipLineAccessible(line);
    }
    // The strip's icon buttons do nothing for the user (unless the lamp steps the carousel for
    // debugging): they are pictures with a name.
    if (className == QLatin1String("KLiteButton") && !KVeskStripSettings::debugClick()
        && qobject_cast<KVeskLoadingTipsWidget*>(object->parent())) {
        if (auto* button = qobject_cast<KLiteButton*>(object))
            return new QAccessibleWidget(button, QAccessible::Graphic);
    }
    return nullptr;
}

} // namespace

void KVeskAccessibleFactory::acquire()
{
    if (g_strips++ == 0)
        QAccessible::installFactory(&stripAccessible);
}

void KVeskAccessibleFactory::release()
{
    if (--g_strips == 0)
        QAccessible::removeFactory(&stripAccessible);
}
