#pragma once

#include "kveskara/kveskshortcut.h"

// The F1 shortcut of a main window; emits sigExecute() when its key fires. Owned by the window;
// the coordinator that registered it deletes it when it goes.
class KVeskShortcut_LoadingTips : public KVeskShortcut
{
    Q_OBJECT
public:
    KVeskShortcut_LoadingTips(const QString& key, QWidget* parent);

signals:
    void sigExecute();

protected slots:
    void execute() override;
};
