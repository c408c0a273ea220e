#pragma once

#include <QMargins>
#include <QRect>

#include <cstdint>
#include <optional>
#include <vector>

class QScreen;
class QWidget;

namespace platform {

// Asks the window manager to keep a shown top-level window out of the task bar (EWMH
// _NET_WM_STATE_SKIP_TASKBAR), and above other windows when it has Qt::WindowStaysOnTopHint.
// Both go in one message: sent one by one, the window manager sometimes drops one of them.
// The window manager forgets the state when the window is hidden, so send it after each show.
// Does nothing off X11 (offscreen, Wayland).
void KeepOutOfTaskbar(QWidget* window);
// Gives a shown top-level window its task-bar entry back (takes _NET_WM_STATE_SKIP_TASKBAR off).
void ShowInTaskbar(QWidget* window);

// Makes the next map of a top-level window show it normally (WM_HINTS' initial state Normal).
// Qt sets the Iconic state there when it iconifies a window, and leaves it when the window
// manager opens the window again, so that a window hidden after that would come back iconified.
void ResetInitialState(QWidget* window);

// Sets a top-level window's opacity (0 to 1) and sends it to the X server at once: Qt leaves
// the request in its output buffer until something else flushes it, such as a repaint.
void SetWindowOpacity(QWidget* window, double opacity);

// The frame the window manager will put around `window`, asked before the window is first
// shown (EWMH _NET_REQUEST_FRAME_EXTENTS); creates the native window. Empty off X11, or when the
// window manager does not support the request or does not answer within `waitMs`.
std::optional<QMargins> RequestFrameExtents(QWidget* window, int waitMs = 500);

// The size of the work area (the desktop minus its panels) of `screen`, in Qt's pixels. On
// X11 it is taken from what the window manager publishes for the desktop shown now: the
// rectangle per monitor of _GTK_WORKAREAS_D<n> (GNOME's window manager) where it is there,
// else _NET_WORKAREA, cut down to the screen (WorkAreaWithin); Qt itself takes the work area
// off a screen only when it is the only one. Elsewhere, and when nothing is published, Qt's
// available geometry.
QSize WorkAreaSize(const QScreen* screen);

// The X server's time now, in the milliseconds its events are stamped with (the SYNC
// extension's SERVERTIME counter, asked in one round trip). Empty off X11, or when the server
// has no such counter.
std::optional<std::uint32_t> ServerTime();

// The window that owns the XEmbed tray selection (_NET_SYSTEM_TRAY_S<n> of the display's screen)
// now, 0 when there is none or off X11. Its destruction is then reported to the program's X event
// filters (DestroyNotify), as Qt does for its own tray icon.
std::uint32_t WatchTrayOwner();
// Whether an X event (as a native event filter sees it) tells of a change of tray: a new owner's
// MANAGER message on the root window, or the destruction of `owner`.
bool IsTrayOwnerEvent(const void* xcbEvent, std::uint32_t owner);

}  // namespace platform
