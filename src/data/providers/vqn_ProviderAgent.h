// Providers: the base of the agents that fetch statistics from an outside source and turn them
// into a resource file (the download address with placeholders, the resource served, edition and
// release, the output file), and the commands Compile, Compile and Assign, Compile and Load.
#pragma once

#include "core/agents/vqn_Agents.h"

#include <QString>

#include <memory>

class TCSVFile;
class THTTPDownload;
class TResourceAgent;
class TTextParser;
class TTimeSpan;

class TProviderAgent : public TAgent {
  PEMLA_AGENT_CLASS
public:
  explicit TProviderAgent(const TAgentCreateArgs& AArgs);
  ~TProviderAgent() override;

  // The server address configured for a key in "providers.conf" of the data folder
  // (group "Servers"); ADefault when the file or the key is missing. A provider looks for its
  // identity, then for its ServerSettingKey.
  static QString ConfiguredServer(const QString& AKey, const QString& ADefault);

  // Properties.
  bool HasComponents() const { return GetHasComponents(); }
  bool HasContent() const { return GetHasContent(); }
  bool HasRemoteLocation() const { return GetHasRemoteLocation(); }
  bool HasTimeSpan() const { return GetHasTimeSpan(); }
  bool ServesResource() const;
  // The resource agent of "Resource"; nil without one.
  TResourceAgent* ResourceAgent() const;
  THTTPDownload* HTTPDownload() const { return FHTTPDownload.get(); }
  TTimeSpan* TimeSpan() const { return FTimeSpan.get(); }
  // [edition "="] base ["=" release] extension: the name of the resource file. Without a base
  // the provider's code, else its class's code, stands for it.
  QString ComposeOutputFileName() const;
  // "Output File"; empty when it would leave its folder.
  QString OutputFile() const;
  QString URL() const;
  int Frequency() const;
  // The first day of the edition's period; 0 without an edition.
  TDateTime EditionDate() const;
  // The file the last acquire step wrote; empty before one.
  QString CompiledFile() const { return FCompiledFile; }

  QString SlotToFolder(const QString& ASlotName) override;
  // Edits taken over from the window go into the definition record at once.
  void MessageHandler(TAgentMessage& AMessage) override;

protected:
  virtual void UpdateDownloadProgress(int APosition);
  // The acquire steps; true when the resource file was written.
  virtual bool Download();
  virtual bool Compile() { return false; }
  virtual QString ComposeURL();
  virtual bool GetHasComponents() const { return false; }
  virtual bool GetHasContent() const { return false; }
  virtual bool GetHasRemoteLocation() const { return true; }
  virtual bool GetHasTimeSpan() const { return false; }
  // The key and the default of the server address in the settings; the base: the agent's class
  // name and no default.
  virtual QString ServerSettingKey() const;
  virtual QString DefaultServer() const { return {}; }
  // The extension (with its dot) of what the provider writes when no output file type is chosen;
  // the base: that of "Server File".
  virtual QString DefaultOutputExtension() const;
  // Whether the output file-type, orientation and activity slots are in use.
  virtual bool UsesOutputFileType() const { return false; }
  virtual bool UsesOutputOrientation() const { return false; }
  virtual bool UsesActivity() const { return false; }

  void InitializeProperties() override;
  void CreateObjects() override;
  void CreateSlots() override;
  void RegisterTaskEvents() override;
  void ApplyAllSlots() override;
  void DoFinalize() override;
  void SlotValueChangedLogic(TSlot* ASlot) override;
  bool SlotGetEditable(TSlot* ASlot) override;
  bool SlotGetEnabled(TSlot* ASlot) override;
  bool SlotGetSavable(TSlot* ASlot) override;
  bool SlotGetValid(TSlot* ASlot, const QString& AValue, TObject* AValueObject) override;
  // The window shows the server the next download would use.
  void Response_ShowAgent(TAgentMessage& AMessage) override;

  TSlot* Slot(const QString& AName) const { return SlotByName(AName); }
  QString SlotText(const QString& AName) const;
  // The output file-type ID; 0 when none is chosen.
  int OutputFileType() const;
  // Delimiter, decimal separator and quote character of the output slots; each slot's first
  // character, its default when empty.
  void ConfigureOutputTable(TCSVFile& ATable) const;
  // "Output Orientation" asks for series along lines.
  bool OutputDataInRows() const;
  // The download is confined to the configured server: scheme and host of "Server" (http or
  // https); empty when the address is fit, else why not.
  QString CheckURL(const QString& AURL) const;
  // The temporary folder's file for a download of "Server File"; empty when there is none.
  QString TemporaryDownloadFile() const;
  void SetCompiledFile(const QString& AFile) { FCompiledFile = AFile; }
  // The placeholder texts of the edition's date.
  QString Placeholder(const QString& AName) const;

private:
  void Response_CompileResource(TAgentMessage& AMessage);
  void Response_CompileAndAssign(TAgentMessage& AMessage);
  void Response_CompileAndLoad(TAgentMessage& AMessage);
  void Response_DepotDownload(TAgentMessage& AMessage);
  void Response_ProviderResourceTask(TAgentMessage& AMessage);
  void Response_ResourceEditionChanged(TAgentMessage& AMessage);

  void Acquire();
  // Takes the server that "providers.conf" names now, so that a changed file needs no restart.
  void RereadServer();
  void RefreshResource();
  void AssignToProject();
  void UpdateURL();
  void UpdateOutputFilename();
  void UpdateOutputFile();
  void ResourceChanged();
  void FrequencyChanged();
  void UpdateComponentFolder();
  // The base name a provider without one takes: "Server File" without its extension.
  QString DefaultFilenameBase() const;

  std::unique_ptr<THTTPDownload> FHTTPDownload;
  std::unique_ptr<TTimeSpan> FTimeSpan;
  std::unique_ptr<TTextParser> FURLParser;
  QString FCompiledFile;
};
