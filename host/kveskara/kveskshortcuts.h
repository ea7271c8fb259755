#pragma once

#include "kveskaraglobal.h"

#include <QList>
#include <QObject>
#include <QPointer>

class KVeskShortcut;

// The shortcut registry of one main window, by key text ("F1", "Ctrl+S").
class KVESKARA_EXPORT KVeskShortcuts : public QObject
{
    Q_OBJECT
public:
    explicit KVeskShortcuts(QObject* parent = nullptr);

    KVeskShortcut* findShortcut(const QString& key) const;
    // Registers and enables the shortcut; its owner stays its QObject parent.
    void addShortcut(KVeskShortcut* shortcut);
    int count() const;

private:
    QList<QPointer<KVeskShortcut>> m_shortcuts;
};
