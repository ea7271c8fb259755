/*
 * Events go to the data-collection object of the running application, which is looked up anew on
 * each call instead of being cached.
 */
#include "kveskusageevent.h"

#include "kveskstripsettings.h"

#include "orvlite/kcoreapplication.h"
#include "orvlite/kdcinfoc.h"

namespace KVeskUsageEvent {

namespace {

KDcInfoC* service()
{
    // The cast gives null both when no application object exists and when it is of another class.
    KCoreApplication* app = qobject_cast<KCoreApplication*>(QCoreApplication::instance());
    return app ? app->getDcInfo() : nullptr;
}

KDcProbability probabilityOf(const QString& name)
{
    // A name not listed here, such as doc_open_tips_click, falls through to KDcProbability1.
    if (name == QLatin1String("doc_open_tips_show") || name == QLatin1String("doc_open_slogan_show")
        || name == QLatin1String("doc_open_loading_stop"))
        return KDcProbability1000;
    return KDcProbability1;
}

} // namespace

bool serviceAvailable()
{
    return service() != nullptr;
}

void post(const QString& name, const Fields& fields)
{
    if (KDcInfoC* dcInfo = service())
        dcInfo->postGeneralEvent(name, fields, 0, 0, probabilityOf(name));
}

QString version()
{
    return QStringLiteral("v1.1");
}

QString sloganName()
{
    // A stored value that is not a number reads as 0 and so takes the second text.
    return KVeskStripSettings::sloganType() == 2
               ? QStringLiteral("Press F1 in the document, office question so easy")
               : QStringLiteral("Winter Games Bejing 2022");
}

} // namespace KVeskUsageEvent
