// Sound: plays a wave file from the program's folder through the desktop's command-line player.
#pragma once

#include <QString>

#include <functional>

// Where sound goes. Start-up leaves it as it is; tests point it at a stand-in player and folder.
struct TWaveOutput {
  // The process-wide sound switch; on from the start.
  bool Enabled{true};
  // Empty: the program's folder.
  QString Folder;
  // Empty: the first of aplay, paplay and pw-play found on the PATH.
  QString Player;
  // Nil: asks the system for a sound output (an ALSA playback device or a sound server).
  std::function<bool()> DeviceProbe;
};

TWaveOutput& WaveOutput();

// True when the system offers a sound output and a player for it.
bool HasWaveDevice();
// Plays the file AName in the program's folder; a name without extension gets ".wav". With
// AWait the call returns when the sound has ended. Nothing is reported when it does not play;
// the answer tells whether it did.
bool PlayWaveFile(const QString& AName, bool AWait);
