/*
 * Turns a key text into a window-wide QShortcut that starts disabled; once enabled, its activation
 * runs the virtual execute().
 */
#include "kveskshortcut.h"

#include <QKeySequence>

KVeskShortcut::KVeskShortcut(const QString& key, QWidget* parent)
    : QShortcut(QKeySequence(key), parent)
    , m_keyText(key)
{
    setContext(Qt::WindowShortcut);
    // Stays silent until a registry takes it.
    setEnabled(false);
    connect(this, &QShortcut::activated, this, &KVeskShortcut::execute);
}

void KVeskShortcut::execute() {}
