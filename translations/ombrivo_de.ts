<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>Autostart</name>
    <message>
        <source>its folder is read-only</source>
        <extracomment>Why an autostart entry cannot be written or removed (the end of the two messages above).</extracomment>
        <translation>sein Ordner ist schreibgeschützt</translation>
    </message>
    <message>
        <source>Ombrivo cannot be set to start at log-in: cannot write %1: %2</source>
        <extracomment>A box after OK in the options dialog with &quot;Start at Log-in&quot; ticked: %1 is the autostart entry&apos;s file, %2 why it cannot be written (the system&apos;s words).</extracomment>
        <translation>Der Start von Ombrivo bei der Anmeldung kann nicht eingerichtet werden: %1 kann nicht geschrieben werden: %2</translation>
    </message>
    <message>
        <source>Ombrivo cannot be kept from starting at log-in: cannot remove %1: %2</source>
        <extracomment>A box after OK in the options dialog with &quot;Start at Log-in&quot; unticked: %1 is the autostart entry&apos;s file, %2 why it cannot be removed (the system&apos;s words).</extracomment>
        <translation>Der Start von Ombrivo bei der Anmeldung kann nicht abgeschaltet werden: %1 kann nicht entfernt werden: %2</translation>
    </message>
</context>
<context>
    <name>CommandLine</name>
    <message>
        <source>cannot read %1: %2</source>
        <extracomment>ombrivo --check on standard error: %1 is a file, %2 why it cannot be read.</extracomment>
        <translation>%1 kann nicht gelesen werden: %2</translation>
    </message>
    <message>
        <source> or </source>
        <extracomment>Between the last two folders of a list (&quot;/a, /b or /c&quot;).</extracomment>
        <translation> oder </translation>
    </message>
    <message>
        <source>no %1 in %2</source>
        <extracomment>ombrivo --check on standard error: %1 is the file&apos;s name (server.ini), %2 the folders where it was looked for.</extracomment>
        <translation>keine %1 in %2</translation>
    </message>
    <message>
        <source>The server is described by server.ini in $XDG_CONFIG_HOME/ombrivo (~/.config/ombrivo),
else by the first ombrivo/server.ini in $XDG_CONFIG_DIRS (/etc/xdg). options.ini in the
first folder holds the preferences and is written when Ombrivo ends; an online.wav there
takes the place of the sound played when the login server comes online.
</source>
        <extracomment>ombrivo --help, where the settings are in the installed program. Lines of at most 90 characters; file names and variables stay as they are.</extracomment>
        <translation>Der Server wird in server.ini in $XDG_CONFIG_HOME/ombrivo (~/.config/ombrivo)
beschrieben, sonst in der ersten ombrivo/server.ini in $XDG_CONFIG_DIRS (/etc/xdg).
options.ini im ersten Ordner enthält die Einstellungen und wird beim Beenden von
Ombrivo geschrieben; eine online.wav dort ersetzt den Ton, der erklingt, wenn der
Login-Server online geht.
</translation>
    </message>
    <message>
        <source>The server is described by server.ini beside the program; options.ini beside it holds
the preferences and is written when Ombrivo ends; online.wav beside it is the sound
played when the login server comes online.
</source>
        <extracomment>ombrivo --help, where the settings are in the portable folder. Lines of at most 90 characters; file names stay as they are.</extracomment>
        <translation>Der Server wird in server.ini neben dem Programm beschrieben; options.ini daneben
enthält die Einstellungen und wird beim Beenden von Ombrivo geschrieben; online.wav
daneben ist der Ton, der erklingt, wenn der Login-Server online geht.
</translation>
    </message>
    <message>
        <source>ombrivo: no display to show its window on (%1); see ombrivo --help</source>
        <extracomment>The one line printed when there is no display; %1 says why.</extracomment>
        <translation>ombrivo: keine Anzeige für das Fenster (%1); siehe ombrivo --help</translation>
    </message>
    <message>
        <source>ombrivo: a copy with the settings folder %1 is already running (PID %2) but does not answer; no second copy is started</source>
        <translation>ombrivo: eine Kopie mit dem Einstellungsordner %1 läuft bereits (PID %2), antwortet aber nicht; es wird keine zweite Kopie gestartet</translation>
    </message>
    <message>
        <source>DISPLAY is not set</source>
        <extracomment>Why there is no display (in &quot;ombrivo: no display to show its window on (...)&quot;).</extracomment>
        <translation>DISPLAY ist nicht gesetzt</translation>
    </message>
    <message>
        <source>, and WAYLAND_DISPLAY &quot;%1&quot; names no socket</source>
        <extracomment>Follows &quot;DISPLAY is not set&quot;; %1 is the value of WAYLAND_DISPLAY.</extracomment>
        <translation>, und WAYLAND_DISPLAY „%1“ nennt keinen Socket</translation>
    </message>
    <message>
        <source>, and Qt&apos;s Wayland platform (qt6-wayland) is not installed</source>
        <extracomment>Follows &quot;DISPLAY is not set&quot; (qt6-wayland is the name of a package).</extracomment>
        <translation>, und die Wayland-Plattform von Qt (qt6-wayland) ist nicht installiert</translation>
    </message>
    <message>
        <source>cannot connect to the X display &quot;%1&quot;</source>
        <extracomment>Why there is no display; %1 is the value of DISPLAY.</extracomment>
        <translation>keine Verbindung zur X-Anzeige „%1“</translation>
    </message>
    <message>
        <source>ombrivo: cannot write the results: %1</source>
        <extracomment>ombrivo --check on standard error, when its results cannot be written; %1 is why.</extracomment>
        <translation>ombrivo: die Ergebnisse können nicht geschrieben werden: %1</translation>
    </message>
    <message>
        <source>Usage: ombrivo [--check | -V, --version | -h, --help]
Watches one game server&apos;s login and game endpoints from the desktop&apos;s tray.

</source>
        <extracomment>ombrivo --help, its first lines. Lines of at most 90 characters; the options and the program&apos;s name stay as they are.</extracomment>
        <translation>Aufruf: ombrivo [--check | -V, --version | -h, --help]
Überwacht Login- und Spiel-Endpunkt eines Spieleservers aus dem Systembereich.

</translation>
    </message>
    <message>
        <source>A second start with the same settings folder shows the running copy&apos;s status window and
ends. Qt&apos;s own options (-platform, -style, ...) apply; other arguments are ignored.
It shows its window on the desktop session&apos;s display: an X server (DISPLAY), or a
Wayland compositor (WAYLAND_DISPLAY) with Debian&apos;s qt6-wayland.

  --check        poll both endpoints once, without a display, and print the two
                 results as the tray icon&apos;s tooltip shows them; exit status 0: both
                 online, 1: one of them, 2: neither, 3: no readable server.ini or
                 the results could not be written (the reason on standard error)
  -V, --version  print the version and exit
  -h, --help     print this text and exit
</source>
        <extracomment>ombrivo --help, its last lines. Lines of at most 90 characters; the options, Qt&apos;s options, variables and package names stay as they are, and so does the column where the options&apos; descriptions begin.</extracomment>
        <translation>Ein zweiter Start mit demselben Einstellungsordner zeigt das Statusfenster der laufenden
Kopie und endet. Die Optionen von Qt (-platform, -style, ...) gelten; andere Argumente
werden ignoriert. Das Fenster erscheint auf der Anzeige der Desktop-Sitzung: einem
X-Server (DISPLAY) oder einem Wayland-Compositor (WAYLAND_DISPLAY) mit Debians
qt6-wayland.

  --check        beide Endpunkte einmal ohne Anzeige abfragen und die zwei Ergebnisse
                 so ausgeben, wie die Kurzinfo des Symbols sie zeigt; Rückgabewert 0:
                 beide online, 1: einer davon, 2: keiner, 3: keine lesbare server.ini
                 oder die Ergebnisse konnten nicht geschrieben werden (der Grund in der
                 Standardfehlerausgabe)
  -V, --version  die Version ausgeben und beenden
  -h, --help     diesen Text ausgeben und beenden
</translation>
    </message>
    <message>
        <source>ombrivo: a copy with the settings folder %1 is already running (which process, cannot be told: %2) but does not answer; no second copy is started</source>
        <extracomment>The same when its process cannot be told; %2 says why (not translated).</extracomment>
        <translation>ombrivo: eine Kopie mit dem Einstellungsordner %1 läuft bereits (welcher Prozess, lässt sich nicht feststellen: %2), antwortet aber nicht; keine zweite Kopie wird gestartet</translation>
    </message>
    <message>
        <source>ombrivo: a copy with the settings folder %1 is already running (PID %2); it cannot be asked: %3; no second copy is started</source>
        <translation>ombrivo: eine Kopie mit dem Einstellungsordner %1 läuft bereits (PID %2); sie kann nicht angesprochen werden: %3; keine zweite Kopie wird gestartet</translation>
    </message>
    <message>
        <source>ombrivo: a copy with the settings folder %1 is already running (which process, cannot be told: %2); it cannot be asked: %3; no second copy is started</source>
        <extracomment>The same when its process cannot be told either; %2 and %3 say why (not translated).</extracomment>
        <translation>ombrivo: eine Kopie mit dem Einstellungsordner %1 läuft bereits (welcher Prozess, lässt sich nicht feststellen: %2); sie kann nicht angesprochen werden: %3; keine zweite Kopie wird gestartet</translation>
    </message>
    <message>
        <source>ombrivo: the lock file %1 is not used: %2</source>
        <extracomment>Standard error, when the lock file is not safe to use; %1 is the file, %2 why (not translated).</extracomment>
        <translation>ombrivo: die Sperrdatei %1 wird nicht verwendet: %2</translation>
    </message>
    <message>
        <source>ombrivo: the lock file %1 is held by process %2 of user %3, not by a copy of this user&apos;s; it is left to it</source>
        <extracomment>Standard error, when another user&apos;s process holds the lock file; %1 is the file, %2 the process id, %3 the user id.</extracomment>
        <translation>ombrivo: die Sperrdatei %1 wird von Prozess %2 des Benutzers %3 gehalten, nicht von einer Kopie dieses Benutzers; sie wird ihm überlassen</translation>
    </message>
    <message>
        <source>ombrivo: later starts cannot reach this copy: %1</source>
        <extracomment>Standard error, when later starts of the program cannot hand over to it; %1 says why (not translated).</extracomment>
        <translation>ombrivo: spätere Starts erreichen diese Kopie nicht: %1</translation>
    </message>
    <message>
        <source>ombrivo: later starts cannot reach this copy: no local socket at %1: %2</source>
        <extracomment>Standard error, when later starts of the program cannot hand over to it; %1 is the path of its socket, %2 why it cannot listen there.</extracomment>
        <translation>ombrivo: spätere Starts erreichen diese Kopie nicht: kein lokaler Socket unter %1: %2</translation>
    </message>
    <message>
        <source>something else is there</source>
        <extracomment>Why there is no local socket: another file or socket is at its path.</extracomment>
        <translation>dort ist bereits etwas anderes</translation>
    </message>
    <message>
        <source>ombrivo: the link &quot;%1&quot; is not opened: %2</source>
        <extracomment>Standard error, when a link of server.ini is not handed to the desktop; %1 is the link, %2 why (not translated).</extracomment>
        <translation>ombrivo: der Link „%1“ wird nicht geöffnet: %2</translation>
    </message>
</context>
<context>
    <name>Errors</name>
    <message>
        <source>Unknown error</source>
        <extracomment>The standard error box&apos;s text for a failure that says nothing of itself.</extracomment>
        <translation>Unbekannter Fehler</translation>
    </message>
    <message>
        <source>No MCI device open</source>
        <extracomment>The sound cannot be played: the sound device is not open.</extracomment>
        <translation>Kein Audiogerät geöffnet</translation>
    </message>
    <message>
        <source>Unknown error code</source>
        <extracomment>The sound system failed and gave no reason.</extracomment>
        <translation>Unbekannter Fehlercode</translation>
    </message>
    <message>
        <source>No sound: SDL 2 (libSDL2-2.0.so.0) cannot be loaded; install the package libsdl2-2.0-0</source>
        <extracomment>The sound cannot be played: the SDL library is not installed (or cannot be loaded). The library&apos;s and the Debian package&apos;s names stay as they are.</extracomment>
        <translation>Kein Ton: SDL 2 (libSDL2-2.0.so.0) kann nicht geladen werden; installieren Sie das Paket libsdl2-2.0-0</translation>
    </message>
</context>
<context>
    <name>Notification</name>
    <message>
        <source>%1 is online</source>
        <extracomment>The desktop notification&apos;s title when the login server comes online and server.ini has no Title: %1 is the login server&apos;s name (Name1, &quot;Login&quot; by default).</extracomment>
        <translation>%1 ist online</translation>
    </message>
    <message>
        <source>%1: %2 is online</source>
        <extracomment>The desktop notification&apos;s title when the login server comes online: %1 is the server&apos;s Title, %2 the login server&apos;s name (Name1, &quot;Login&quot; by default).</extracomment>
        <translation>%1: %2 ist online</translation>
    </message>
    <message>
        <source>Show</source>
        <extracomment>The desktop notification&apos;s button (where the desktop draws one): shows the status window, as the tray menu&apos;s Show does.</extracomment>
        <translation>Anzeigen</translation>
    </message>
</context>
<context>
    <name>ServerFile</name>
    <message>
        <source>Login</source>
        <extracomment>The name of the login server when server.ini gives none: shown before its status in the status window, with the colon after it in 48 pixels at most (&quot;Login:&quot; takes 33), and in the tray icon&apos;s tooltip.</extracomment>
        <translatorcomment>Wie in deutschen Spielen üblich; „Anmeldung:“ passt nicht in 48 Pixel.</translatorcomment>
        <translation>Login</translation>
    </message>
    <message>
        <source>Game</source>
        <extracomment>The name of the game server when server.ini gives none: shown before its status in the status window, with the colon after it in 48 pixels at most (&quot;Game:&quot; takes 36), and in the tray icon&apos;s tooltip.</extracomment>
        <translation>Spiel</translation>
    </message>
    <message>
        <source>Link #1</source>
        <extracomment>The tray menu&apos;s first web link (in Links) when server.ini names none.</extracomment>
        <translation>Link Nr. 1</translation>
    </message>
    <message>
        <source>Link #2</source>
        <extracomment>The tray menu&apos;s second web link (in Links) when server.ini names none.</extracomment>
        <translation>Link Nr. 2</translation>
    </message>
</context>
<context>
    <name>Status</name>
    <message>
        <source>Looking</source>
        <extracomment>The state of an endpoint while the program tries to connect to it, in the status window&apos;s status column: 48 pixels at most (&quot;Looking&quot; takes 43).</extracomment>
        <translation>Prüfe…</translation>
    </message>
    <message>
        <source>Online</source>
        <extracomment>The endpoint accepts connections; in the status window&apos;s status column: 48 pixels at most (&quot;Online&quot; takes 35).</extracomment>
        <translatorcomment>Das übliche deutsche Wort.</translatorcomment>
        <translation>Online</translation>
    </message>
    <message>
        <source>Offline</source>
        <extracomment>The endpoint does not accept connections; in the status window&apos;s status column: 48 pixels at most (&quot;Offline&quot; takes 36).</extracomment>
        <translatorcomment>Das übliche deutsche Wort.</translatorcomment>
        <translation>Offline</translation>
    </message>
    <message>
        <source>%1: Online</source>
        <extracomment>A line of the tray icon&apos;s tooltip and of ombrivo --check: %1 is the endpoint&apos;s name.</extracomment>
        <translatorcomment>Das übliche deutsche Wort.</translatorcomment>
        <translation>%1: Online</translation>
    </message>
    <message>
        <source>%1: Offline</source>
        <extracomment>A line of the tray icon&apos;s tooltip and of ombrivo --check: %1 is the endpoint&apos;s name.</extracomment>
        <translatorcomment>Das übliche deutsche Wort.</translatorcomment>
        <translation>%1: Offline</translation>
    </message>
</context>
<context>
    <name>StatusWindow</name>
    <message>
        <source>%1:</source>
        <extracomment>An endpoint&apos;s name before its status in the status window (%1: the name from server.ini, or the default name).</extracomment>
        <translation>%1:</translation>
    </message>
</context>
<context>
    <name>TfrmMain</name>
    <message>
        <source>File Error (Server.ini)</source>
        <extracomment>The text of the box shown at start-up when there is no server.ini (the file&apos;s name is kept as it is).</extracomment>
        <translation>Dateifehler (Server.ini)</translation>
    </message>
    <message>
        <source>Error</source>
        <extracomment>The caption of that box.</extracomment>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>Lineage Server Status</source>
        <extracomment>The About box&apos;s first line (&quot;Lineage&quot; is the name of a game).</extracomment>
        <translation>Lineage-Serverstatus</translation>
    </message>
    <message>
        <source>Ombrivo watches the login and game server of one Lineage server.</source>
        <extracomment>The About box&apos;s second line (&quot;Lineage&quot; is the name of a game).</extracomment>
        <translation>Ombrivo überwacht den Login- und den Spielserver eines Lineage-Servers.</translation>
    </message>
    <message>
        <source>Made by the Ombrivo developers for the Linux desktop.</source>
        <extracomment>The About box&apos;s third line.</extracomment>
        <translation>Von den Ombrivo-Entwicklern für den Linux-Desktop gemacht.</translation>
    </message>
    <message>
        <source>Show</source>
        <extracomment>Tray menu: shows the status window.</extracomment>
        <translation>Anzeigen</translation>
    </message>
    <message>
        <source>Hide</source>
        <extracomment>Tray menu: hides the status window (the tray icon stays).</extracomment>
        <translation>Ausblenden</translation>
    </message>
    <message>
        <source>Refresh</source>
        <extracomment>Tray menu: polls both endpoints now.</extracomment>
        <translation>Aktualisieren</translation>
    </message>
    <message>
        <source>Links</source>
        <extracomment>Tray menu: the submenu of web links (the server&apos;s pages and the download page).</extracomment>
        <translatorcomment>Das übliche deutsche Wort.</translatorcomment>
        <translation>Links</translation>
    </message>
    <message>
        <source>Options</source>
        <extracomment>Tray menu: opens the options dialog (the desktop&apos;s usual word for a program&apos;s settings).</extracomment>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>About</source>
        <comment>menu</comment>
        <extracomment>Tray menu: shows the About box (the desktop&apos;s usual word).</extracomment>
        <translation>Info</translation>
    </message>
    <message>
        <source>Quit</source>
        <extracomment>Tray menu: ends the program.</extracomment>
        <translation>Beenden</translation>
    </message>
    <message>
        <source>About</source>
        <comment>box</comment>
        <extracomment>The About box&apos;s caption.</extracomment>
        <translation>Info</translation>
    </message>
    <message>
        <source>To stop this message, untick &quot;%1&quot; in %2.</source>
        <extracomment>The line under the reason why no sound can be played at all, in the box that says it at every start: %1 is the options dialog&apos;s check box &quot;Play Sound when Online&quot;, %2 the tray menu&apos;s command &quot;Options&quot; that opens that dialog.</extracomment>
        <translation>Um diese Meldung abzuschalten, deaktivieren Sie „%1“ unter %2.</translation>
    </message>
</context>
<context>
    <name>TfrmOptions</name>
    <message>
        <source>Options</source>
        <extracomment>The options dialog&apos;s title (the tray menu&apos;s Options opens it).</extracomment>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>Transparent Status Window</source>
        <extracomment>Check box: the status window is drawn partly transparent.</extracomment>
        <translation>Transparentes Statusfenster</translation>
    </message>
    <message>
        <source>Timeout (msec):</source>
        <extracomment>Label of the field for the time limit of each connection attempt, in milliseconds.</extracomment>
        <translation>Zeitlimit (ms):</translation>
    </message>
    <message>
        <source>Refresh (sec):</source>
        <extracomment>Label of the field for the time between two polls, in seconds.</extracomment>
        <translation>Intervall (s):</translation>
    </message>
    <message>
        <source>OK</source>
        <extracomment>Button: applies the values and closes the dialog.</extracomment>
        <translatorcomment>Wie Qt es übersetzt.</translatorcomment>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <extracomment>Button: closes the dialog without applying anything.</extracomment>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Play Sound when Online</source>
        <extracomment>Check box: a chime sounds when the login server comes online.</extracomment>
        <translation>Ton abspielen, wenn online</translation>
    </message>
    <message>
        <source>Notify when Online</source>
        <extracomment>Check box: the desktop shows a notification when the login server comes online.</extracomment>
        <translation>Benachrichtigen, wenn online</translation>
    </message>
    <message>
        <source>Start at Log-in</source>
        <extracomment>Check box: the program is started when the user logs in to the desktop (an autostart entry for this settings folder).</extracomment>
        <translation>Bei der Anmeldung starten</translation>
    </message>
</context>
</TS>
