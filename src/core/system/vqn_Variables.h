// Process-wide variables made when the program starts: closing flag, font, formatters, value lists.
#pragma once

#include <QFont>

class TALTFormatText;
class TGUIFormatText;
class TTextValueList;
class TTextValueListContainer;

// Set by the main window when it closes; shutdown-sensitive work checks it.
extern bool ApplicationClosing;

QFont& GlobalFont();
TALTFormatText& ALTFormatText();
TGUIFormatText& GUIFormatText();
TTextValueListContainer& TextValueLists();

// The 32 value lists, by name ("SVL" + name).
TTextValueList* SVLNoYes();
TTextValueList* SVLIgnoreNoYes();
TTextValueList* SVLExogEndog();
TTextValueList* SVLOffOn();
TTextValueList* SVLConnection();
TTextValueList* SVLInactiveActive();
TTextValueList* SVLFieldType();
TTextValueList* SVLDecimalSeparator();
TTextValueList* SVLUploadDownload();
TTextValueList* SVLLocalRemote();
TTextValueList* SVLSlotDataType();
TTextValueList* SVLChartType();
// Any list by name; nil when none.
TTextValueList* SVL(const QString& AListName);

// Puts the screen formatter back to its start-up defaults (tests).
void ResetFormatters();
