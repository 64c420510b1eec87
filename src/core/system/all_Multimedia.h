// Sound: plays a wave file from the program's folder through the output the window layer installs.
#pragma once

#include <QByteArray>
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

// The name of the sound the time agent plays at start-up.
inline QString StartupSoundName() {
  return QStringLiteral("nan_startup");
}
// The start-up sound, made by the program itself: a short rising two-note chime as a wave file
// (16-bit mono PCM).
QByteArray StartupSoundWave();
// Writes the start-up sound into AFolder unless a file of its name is there already (a sound of
// the user's own stays). True when the file exists afterwards.
bool ProvideStartupSound(const QString& AFolder);
