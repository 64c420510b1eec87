// Sound through Qt Multimedia: the wave output of the program.
#pragma once

#include <QString>

// Makes Qt Multimedia the program's wave output (all_Multimedia); start-up calls it once.
void InstallQtWaveOutput();
// Loads the module that plays through Qt Multimedia, at the first call; false where it is missing.
// Only a running sound server has it loaded, so a start without one loads no Qt Multimedia.
bool LoadQtSoundModule();
// True when a sound server runs and offers an output. Without a server Qt Multimedia is not asked
// at all, so a machine without sound stays silent without a word.
bool QtHasSoundOutput();
// Plays a wave file; with AWait it returns when the sound has ended (at most a minute later).
bool QtPlayWaveFile(const QString& AFileName, bool AWait);
