#pragma once

#include "kveskaraglobal.h"

#include <QObject>
#include <QString>

// The shell's skin (theme): "light" from the start. Changing it applies its colours and emits
// skinChanged().
class KVESKARA_EXPORT KVeskSkin : public QObject
{
    Q_OBJECT
public:
    explicit KVeskSkin(QObject* parent = nullptr);

    QString name() const { return m_name; }
    void setSkin(const QString& name);

signals:
    void skinChanged();

private:
    QString m_name;
};
