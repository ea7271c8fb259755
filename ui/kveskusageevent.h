#pragma once

#include <QMap>
#include <QString>

// Posting of the strip's usage events to the host's data-collection service. Without the
// service an event is dropped silently, so callers check serviceAvailable() before building
// the fields.
namespace KVeskUsageEvent {

using Fields = QMap<QString, QString>;

bool serviceAvailable();
// Probability 1000 for the show, slogan and stop events, 1 for the others.
void post(const QString& name, const Fields& fields);

// Values shared by several events.
QString version();
QString sloganName();

} // namespace KVeskUsageEvent
