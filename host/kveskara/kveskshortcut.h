#pragma once

#include "kveskaraglobal.h"

#include <QShortcut>

// A window shortcut whose execute() runs when its key fires.
class KVESKARA_EXPORT KVeskShortcut : public QShortcut
{
    Q_OBJECT
public:
    KVeskShortcut(const QString& key, QWidget* parent);

    QString keyText() const { return m_keyText; }

protected slots:
    virtual void execute();

private:
    QString m_keyText;
};
