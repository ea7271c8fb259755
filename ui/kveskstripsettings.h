#pragma once

// Settings of the tips strip that are read once per process: the first reading holds until the
// process ends, so a changed value takes effect at the next start.
namespace KVeskStripSettings {

// Reads all of them now. The factory calls it when it is made, before its data init starts a
// flush of the plug-in key: opening the store while a flush writes it waits for the disk.
void load();

bool sloganEnabled(); // "slogan_enable": the F1 hint row exists
int sloganType();     // "slogan_type": 2 fills the row and names the F1 slogan in events
bool debugClick();    // "debug_click": the lamp advances the carousel instead of the timer

} // namespace KVeskStripSettings
