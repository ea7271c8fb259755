#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <ctime>

// The process's TZ for the zone tests: set() changes it and has the C library read it again;
// restore() puts back what TZ was when this object was made.
class KveskTestZone
{
public:
    // The zone name that stands for TZ unset.
    static QByteArray unset() { return QByteArrayLiteral("unset"); }

    static void set(const QByteArray& zone)
    {
        if (zone == unset())
            qunsetenv("TZ");
        else
            qputenv("TZ", zone);
        tzset();
    }

    void restore() const { set(m_wasSet ? m_zone : unset()); }

private:
    bool m_wasSet = qEnvironmentVariableIsSet("TZ");
    QByteArray m_zone = qgetenv("TZ");
};
