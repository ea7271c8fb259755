#pragma once

// What a screen reader is told about the strip, through Qt's accessibility interfaces: the
// carousel line is one static text that names the whole current title (its pages and labels
// are not exposed, so the tip is heard once) and, when the tip has a link, says that F1 opens
// it; the lamp and the F1 key are pictures, not buttons. Installed with Qt while any strip
// exists: the factory's code lives in this module, which the host may unload afterwards.
class KVeskAccessibleFactory
{
public:
    // Each strip acquires at construction, before any of its children is exposed, and releases
    // at destruction.
    static void acquire();
    static void release();
};
