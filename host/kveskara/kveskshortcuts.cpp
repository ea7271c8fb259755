/*
 * Keeps weak pointers to shortcuts and finds them by key. A lookup turns the text into its
 * portable form through a small cache, then scans the list in order of registration, so the first
 * match wins. Deleted shortcuts leave null entries, which lookups and count() skip until
 * addShortcut() removes them.
 */
#include "kveskshortcuts.h"

#include "kveskshortcut.h"

#include "krecentanswers.h"

#include <QKeySequence>

// A derived class, not an alias, because the header forward-declares KeyReadings as a nested
// class.
class KVeskShortcuts::KeyReadings : public KRecentAnswers<QString, QString, 4>
{
};

KVeskShortcuts::KVeskShortcuts(QObject* parent)
    : QObject(parent)
    , m_keyReadings(std::make_unique<KeyReadings>())
{
}

KVeskShortcuts::~KVeskShortcuts() = default;

KVeskShortcut* KVeskShortcuts::findShortcut(const QString& key) const
{
    // Compared as key sequences, so "ctrl+s" finds "Ctrl+S".
    const QString wanted = m_keyReadings->answer(
        key, [&key] { return QKeySequence(key).toString(QKeySequence::PortableText); });
    // Without this, a text that gives no key would match a shortcut whose own key is empty.
    if (wanted.isEmpty())
        return nullptr;
    for (const QPointer<KVeskShortcut>& shortcut : m_shortcuts) {
        if (shortcut
            && shortcut->key()
                       .toString(QKeySequence::PortableText)
                       .compare(wanted, Qt::CaseInsensitive)
                   == 0)
            return shortcut;
    }
    return nullptr;
}

void KVeskShortcuts::addShortcut(KVeskShortcut* shortcut)
{
    if (!shortcut)
        return;
    m_shortcuts.removeAll(QPointer<KVeskShortcut>()); // forget deleted ones
    // A shortcut added again is listed once but still enabled again.
    if (!m_shortcuts.contains(shortcut))
        m_shortcuts.append(shortcut);
    shortcut->setEnabled(true);
}

void KVeskShortcuts::forgetKeyReadings()
{
    m_keyReadings->clear();
}

int KVeskShortcuts::count() const
{
    int live = 0;
    for (const QPointer<KVeskShortcut>& shortcut : m_shortcuts) {
        if (shortcut)
            ++live;
    }
    return live;
}
