#pragma once

#include "kveskaraglobal.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <memory>

class KVeskShortcut;

// The shortcut registry of one main window, by key text ("F1", "Ctrl+S").
class KVESKARA_EXPORT KVeskShortcuts : public QObject
{
    Q_OBJECT
public:
    explicit KVeskShortcuts(QObject* parent = nullptr);
    ~KVeskShortcuts() override;

    KVeskShortcut* findShortcut(const QString& key) const;
    // Registers and enables the shortcut; its owner stays its QObject parent.
    void addShortcut(KVeskShortcut* shortcut);
    int count() const;

private:
    friend class KVeskMainWindow;
    // Key texts are read in the language of the installed translators: a new language may
    // read them otherwise.
    void forgetKeyReadings();

    QList<QPointer<KVeskShortcut>> m_shortcuts;
    // The same few keys are asked for with every document opened; reading a text as a key
    // sequence is the dearest part of a lookup.
    class KeyReadings;
    std::unique_ptr<KeyReadings> m_keyReadings;
};
