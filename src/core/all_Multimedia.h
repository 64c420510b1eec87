// Sound: plays a wave file from the program's folder through the output the window layer installs.
#pragma once

#include <QString>

#include <functional>

// Where sound goes. Core knows no sound library: the window layer installs the device probe and
// the player (Qt Multimedia); tests install stand-ins. Without them the program stays silent.
struct TWaveOutput {
  // The process-wide sound switch; on from the start.
  bool Enabled{true};
  // Empty: the program's folder.
  QString Folder;
  // Whether a sound output exists.
  std::function<bool()> DeviceProbe;
  // Plays a wave file; with AWait it returns when the sound has ended. False when it did not play.
  std::function<bool(const QString& AFileName, bool AWait)> Player;
};

TWaveOutput& WaveOutput();

// True when a player is installed and the system offers a sound output.
bool HasWaveDevice();
// Plays the file AName in the program's folder; a name without extension gets ".wav". With
// AWait the call returns when the sound has ended. Nothing is reported when it does not play;
// the answer tells whether it did.
bool PlayWaveFile(const QString& AName, bool AWait);
