#pragma once

#include "kveskaraglobal.h"

#include <QMainWindow>
#include <QPointer>

class KVeskCentralArea;
class KVeskShortcuts;

// A main window of the shell: a central area of page tabs and a registry of shortcuts.
class KVESKARA_EXPORT KVeskMainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit KVeskMainWindow(QWidget* parent = nullptr);
    ~KVeskMainWindow() override;

    KVeskShortcuts* shortcuts() const;
    KVeskCentralArea* centralArea() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    KVeskShortcuts* m_shortcuts;
    QPointer<KVeskCentralArea> m_centralArea; // gone if the central widget is replaced
};
