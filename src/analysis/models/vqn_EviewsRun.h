// The econometric program as an outside program: started on a model program, waited for.
#pragma once

#include <QString>

class TInformer;

enum class TOutsideRunResult {
  Finished,    // the program ran and ended (its exit code is not looked at)
  StartFailed, // "Unable to run EViews" was shown
  Refused      // another model program still runs
};

// Starts AExecutable (from the settings) with exactly one argument, the full path of the model
// program, blanks and all; never through a shell. Until it ends, window events are processed
// and messages sent meanwhile are queued; they are delivered afterwards. Nothing the program
// writes is read here. A second run while one runs is refused with a failed notice through the
// informer.
TOutsideRunResult RunEviewsProgram(const QString& AExecutable, const QString& AProgramPath,
                                   TInformer* AInformer = nullptr);
// A model program runs now.
bool EviewsProgramRunning();
