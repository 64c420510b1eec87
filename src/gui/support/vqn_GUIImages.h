// The program's images: the indices of the window and control image lists mapped once to
// freedesktop icon names, loaded from the icon theme, with our own small icons where a theme
// has none.
#pragma once

#include <QIcon>
#include <QString>

// Images of the control list that have no index of their own elsewhere: the header's and the
// page tool bars' buttons.
namespace ControlImages {
inline constexpr int Ok = 0;
inline constexpr int Cancel = 1;
inline constexpr int Manage = 2;
inline constexpr int Options = 3;
inline constexpr int Monitor = 4;
inline constexpr int Data = 5;
inline constexpr int Run = 6;
inline constexpr int Refresh = 7;
inline constexpr int View = 8;
inline constexpr int Clear = 9;
inline constexpr int BlockAdd = 10;
inline constexpr int BlockInsert = 11;
inline constexpr int BlockDelete = 12;
inline constexpr int BlockDeleteAll = 13;
inline constexpr int ExchangeSnapshot = 14;
inline constexpr int ExchangeDownload = 15;
inline constexpr int ExchangeUpload = 16;
inline constexpr int AdminSlotsToXML = 17;
inline constexpr int AdminRegistry = 18;
inline constexpr int AdminHelpFile = 19;
inline constexpr int Copy = 62;
inline constexpr int Paste = 63;
inline constexpr int ClearCells = 64;
} // namespace ControlImages

// The icon name of an agent's icon index; empty for an index the list does not hold.
QString WindowImageName(int AIconIndex);
// The icon name of a control image index; empty for an index the list does not hold.
QString ControlImageName(int AImageIndex);
// The icons themselves; a null icon for an unknown index.
QIcon WindowImage(int AIconIndex);
QIcon ControlImage(int AImageIndex);
// An icon by freedesktop name from the theme (the desktop's, else the one the installation
// brings); a name no theme has gets our own drawn icon when there is one, else a null icon.
QIcon ThemeImage(const QString& AName);
// Our own icon for a name; a null icon when we draw none for it.
QIcon OwnImage(const QString& AName);
// Chooses the theme the program's images come from, as its first image does; the style's
// images asked for after it come from that theme too.
void ChooseImageTheme();
