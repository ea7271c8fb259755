#pragma once

#include <QWidget>

#include <memory>

class KVeskMainWindow;

// The host's current main window with one loading page, on which the benchmarks put the
// containers a host hands to the module. Shown once; owns the page and so every container.
class KBenchWindow
{
public:
    KBenchWindow();
    ~KBenchWindow();

    // A new, visible container on the page.
    QWidget* newContainer();

private:
    std::unique_ptr<KVeskMainWindow> m_window;
    QWidget* m_page = nullptr;
};
