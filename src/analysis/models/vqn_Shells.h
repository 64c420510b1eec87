// The econometric programs a model is written for, and the program files written for them.
#pragma once

#include "core/system/vqn_Classes.h"

#include <QString>

#include <memory>

class TEconometricShell;
class TInformer;
class TProgFile;
class TTimeSpan;

class TShell : public TOwnedObject {
public:
  using TOwnedObject::TOwnedObject;
};

// Owns the program file; the model sets the frequency before it writes.
class TEconometricShell : public TShell {
public:
  // Frequency IDs: 0 yearly, 1 half-yearly, 2 quarterly, 3 monthly.
  int Frequency() const { return FFrequency; }
  void SetFrequency(int AValue) { FFrequency = AValue; }
  TProgFile* ProgFile() const { return FProgFile.get(); }

  // A shell of the class with its program file made.
  template <class TClass> static std::unique_ptr<TClass> Create(TObject* AOwner) {
    std::unique_ptr<TClass> shell(new TClass(AOwner));
    TEconometricShell* base = shell.get();
    base->FProgFile = base->CreateProgFile();
    return shell;
  }

  ~TEconometricShell() override;

protected:
  explicit TEconometricShell(TObject* AOwner);
  virtual std::unique_ptr<TProgFile> CreateProgFile();

private:
  std::unique_ptr<TProgFile> FProgFile;
  int FFrequency{-1};
};

class TEviewsShell : public TEconometricShell {
  friend class TEconometricShell;

protected:
  using TEconometricShell::TEconometricShell;
  std::unique_ptr<TProgFile> CreateProgFile() override;
};

// Ox has a shell but no syntax of its own: its program file is a plain one.
class TOxShell : public TEconometricShell {
  friend class TEconometricShell;

protected:
  using TEconometricShell::TEconometricShell;
};

// The shell for the model's "Modeling Software": 1 EViews, 2 Ox, any other the plain shell.
std::unique_ptr<TEconometricShell> CreateEconometricShell(int ASoftwareID, TObject* AOwner);

// A program's lines. Paths use "/"; a "\" given is read as a separator.
class TProgFile : public TSafeStringList {
public:
  explicit TProgFile(TEconometricShell* AShell) : FShell(AShell) {}

  TEconometricShell* Shell() const { return FShell; }
  QString FileName() const { return FFileName; }
  QString Folder() const { return FFolder; }
  QString SimpleFileName() const { return FSimpleFileName; }
  // The full path; sets the folder and the simple name from it.
  void SetFileName(const QString& AValue);
  // The folder without a trailing separator; the full path follows.
  void SetFolder(const QString& AValue);
  void SetSimpleFileName(const QString& AValue);
  // The span the workfile line covers; not owned.
  const TTimeSpan* TimeSpan() const { return FTimeSpan; }
  void SetTimeSpan(const TTimeSpan* AValue) { FTimeSpan = AValue; }
  // The shell's frequency; -1 without a shell.
  int Frequency() const;

  void AddBlank();
  // Every line of a text of many lines.
  void AddLines(const QString& AText);
  // The folder relative to the program's folder ("2_data"); empty for the program's own folder.
  QString RelativeFolder(const QString& AFolder) const;
  // Writes the lines in Windows-1252, each ending with CR LF, through a temporary file renamed
  // over the old one. Into a folder that does not exist nothing is written and nothing said.
  // A text Windows-1252 cannot hold or a failing write: false with the reason, and a failed
  // notice through the informer when one is given.
  bool Save(TInformer* AInformer = nullptr, QString* AError = nullptr) const;

private:
  TEconometricShell* FShell{nullptr};
  QString FFileName;
  QString FFolder;
  QString FSimpleFileName;
  const TTimeSpan* FTimeSpan{nullptr};
};

// EViews program syntax; each operation appends one line unless said otherwise.
class TEviewsProgFile : public TProgFile {
public:
  using TProgFile::TProgFile;

  // "'" and the text; a text of many lines gives one comment line per line, so that no line of
  // it can become a command.
  void AddComment(const QString& AText);
  // Three comment lines: 85 stars, "* text, created by PEMLA (now)", 85 stars.
  void AddHeader(const QString& AText);
  void AddModeLine(bool AQuiet);
  // The quoted path lines refuse a path with a double quote or a line break (nothing appended,
  // false), which would end the quotes or start a command of its own.
  bool AddChangeDirectory(const QString& AFolder);
  bool AddInclude(const QString& AFileName);
  // Appends every line of the file when it exists.
  void InsertIncludeFile(const QString& AFileName);
  void AddCreateWorkfile(const QString& AWorkfileName);
  void AddSmpl(const TTimeSpan* ATimeSpan);

  // "a", "s", "q", "m"; empty for any other frequency.
  static QString EviewsFrequencyCode(int AFrequency);
  QString FrequencyCode() const { return EviewsFrequencyCode(Frequency()); }
  // The period's code ("2011", "2011s2", "2011q3", "2011m04"); empty before 1900. A finish date
  // short of its period's last day gives the period before it.
  static QString EviewsTimeCode(bool AFinish, int AFrequency, TDateTime ADate);
  QString TimeCode(bool AFinish, TDateTime ADate) const {
    return EviewsTimeCode(AFinish, Frequency(), ADate);
  }
  // "2000q1 2012q3".
  QString Range(const TTimeSpan* ATimeSpan) const;
  // "2000q1-2012q3", of the file's own span when none is given; empty without either.
  QString FileRangeCode(const TTimeSpan* ATimeSpan = nullptr) const;
  // The same at a frequency, for names a model gives its files whatever program runs it.
  static QString EviewsFileRangeCode(int AFrequency, const TTimeSpan* ATimeSpan);
};
