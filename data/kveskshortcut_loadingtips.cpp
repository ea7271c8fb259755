/*
 * Turns the base class's execute() call into a signal that the coordinator relays.
 */
#include "kveskshortcut_loadingtips.h"

KVeskShortcut_LoadingTips::KVeskShortcut_LoadingTips(const QString& key, QWidget* parent)
    : KVeskShortcut(key, parent)
{
}

void KVeskShortcut_LoadingTips::execute()
{
    emit sigExecute();
}
