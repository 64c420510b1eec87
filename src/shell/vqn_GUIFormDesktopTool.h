// The desktop tool's window (TGUIFormDesktopTool): the selector of open agent windows, the icons
// of minimised ones and the product's web page as plain rich text.
#pragma once

#include "gui/forms/vqn_GUIFormToolAgent.h"
#include "gui/select/vqn_GUISelect.h"

#include <QList>
#include <QPointer>
#include <QTextBrowser>

class QComboBox;
class QLabel;
class QMenu;
class QToolButton;

// The icons of the minimised windows; an agent dropped from elsewhere opens its window.
class TDesktopListView : public TAgentListView {
  Q_OBJECT

public:
  explicit TDesktopListView(QWidget* AOwner);

protected:
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;
  void SetUpReportView(QTreeView* AView) override;

private:
  // Borderless, and takes drops of agents from elsewhere.
  static void SetUpDesktopView(QAbstractItemView* AView);
};

// Shows a downloaded page as rich text and loads nothing that the page names.
class TWebPageView : public QTextBrowser {
  Q_OBJECT

public:
  explicit TWebPageView(QWidget* AParent);
  QVariant loadResource(int AType, const QUrl& AName) override;
  // The address relative links are read against.
  void SetBase(const QUrl& ABase) { FBase = ABase; }

private:
  void LinkClicked(const QUrl& ALink);

  QUrl FBase;
};

class TGUIFormDesktopTool : public TGUIFormToolAgent {
  Q_OBJECT

public:
  explicit TGUIFormDesktopTool(TAgent* AAgent);

  // A window whose subject is an agent gets a selector entry.
  void AddWindow(QObject* AWindow);
  void RemoveWindow(QObject* AWindow);
  // The agents of the selector entries, in order.
  QList<TAgent*> DisplayAgents() const;
  // A click in the selector: the entry's window comes to the front.
  void DisplaySelected(int AIndex);
  void ShowDesktop();
  // The web page when it can be fetched, else a note that there is no connection.
  void ShowBrowser();
  QString WebPage() const { return FWebPage; }
  void SetWebPage(const QString& AAddress) { FWebPage = AAddress; }

  QToolButton* ToolButtonToolControl() const { return FToolButtonToolControl; }
  QMenu* PopupMenuToolControl() const { return FPopupMenuToolControl; }
  QComboBox* ComboBoxExDisplays() const { return FComboBoxExDisplays; }
  QWidget* PanelListView() const { return FPanelListView; }
  QWidget* PanelBrowser() const { return FPanelBrowser; }
  TDesktopListView* ListView() const { return FListView; }
  TWebPageView* Browser() const {
    MakeBrowserParts();
    return FBrowser;
  }
  QLabel* LabelNoConnection() const {
    MakeBrowserParts();
    return FLabelNoConnection;
  }

  void MessageHandler(TAgentMessage& AMessage) override;

protected:
  void CreateToolContent() override;
  void Response_AgentRenamed(TAgentMessage& AMessage) override;

private:
  int IndexOfDisplay(const TAgent* AAgent) const;
  // The browser's page view and its note, made when the browser first shows or is asked for:
  // the docked tool shows the desktop.
  void MakeBrowserParts() const;
  void UpdateSelector();

  QString FWebPage;
  QToolButton* FToolButtonToolControl{nullptr};
  QMenu* FPopupMenuToolControl{nullptr};
  QComboBox* FComboBoxExDisplays{nullptr};
  QWidget* FPanelListView{nullptr};
  QWidget* FPanelBrowser{nullptr};
  TDesktopListView* FListView{nullptr};
  TWebPageView* FBrowser{nullptr};
  QLabel* FLabelNoConnection{nullptr};
  QList<QPointer<TAgent>> FDisplayAgents;
};
