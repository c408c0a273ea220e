<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="tr">
<context>
    <name>Autostart</name>
    <message>
        <source>its folder is read-only</source>
        <extracomment>Why an autostart entry cannot be written or removed (the end of the two messages above).</extracomment>
        <translation>klasörü salt okunur</translation>
    </message>
    <message>
        <source>Ombrivo cannot be set to start at log-in: cannot write %1: %2</source>
        <extracomment>A box after OK in the options dialog with &quot;Start at Log-in&quot; ticked: %1 is the autostart entry&apos;s file, %2 why it cannot be written (the system&apos;s words).</extracomment>
        <translation>Ombrivo oturum açılınca başlayacak biçimde ayarlanamadı: %1 yazılamadı: %2</translation>
    </message>
    <message>
        <source>Ombrivo cannot be kept from starting at log-in: cannot remove %1: %2</source>
        <extracomment>A box after OK in the options dialog with &quot;Start at Log-in&quot; unticked: %1 is the autostart entry&apos;s file, %2 why it cannot be removed (the system&apos;s words).</extracomment>
        <translation>Ombrivo&apos;nun oturum açılınca başlaması kapatılamadı: %1 kaldırılamadı: %2</translation>
    </message>
</context>
<context>
    <name>CommandLine</name>
    <message>
        <source>cannot read %1: %2</source>
        <extracomment>ombrivo --check on standard error: %1 is a file, %2 why it cannot be read.</extracomment>
        <translation>%1 okunamıyor: %2</translation>
    </message>
    <message>
        <source> or </source>
        <extracomment>Between the last two folders of a list (&quot;/a, /b or /c&quot;).</extracomment>
        <translation> veya </translation>
    </message>
    <message>
        <source>no %1 in %2</source>
        <extracomment>ombrivo --check on standard error: %1 is the file&apos;s name (server.ini), %2 the folders where it was looked for.</extracomment>
        <translation>%2 içinde %1 yok</translation>
    </message>
    <message>
        <source>The server is described by server.ini in $XDG_CONFIG_HOME/ombrivo (~/.config/ombrivo),
else by the first ombrivo/server.ini in $XDG_CONFIG_DIRS (/etc/xdg). options.ini in the
first folder holds the preferences and is written when Ombrivo ends; an online.wav there
takes the place of the sound played when the login server comes online.
</source>
        <extracomment>ombrivo --help, where the settings are in the installed program. Lines of at most 90 characters; file names and variables stay as they are.</extracomment>
        <translation>Sunucu $XDG_CONFIG_HOME/ombrivo (~/.config/ombrivo) içindeki server.ini ile, o yoksa
$XDG_CONFIG_DIRS (/etc/xdg) içindeki ilk ombrivo/server.ini ile tanımlanır. İlk
klasördeki options.ini tercihleri tutar ve Ombrivo kapanırken yazılır; oradaki bir
online.wav, giriş sunucusu çevrimiçi olduğunda çalınan sesin yerini alır.
</translation>
    </message>
    <message>
        <source>The server is described by server.ini beside the program; options.ini beside it holds
the preferences and is written when Ombrivo ends; online.wav beside it is the sound
played when the login server comes online.
</source>
        <extracomment>ombrivo --help, where the settings are in the portable folder. Lines of at most 90 characters; file names stay as they are.</extracomment>
        <translation>Sunucu, programın yanındaki server.ini ile tanımlanır; yanındaki options.ini tercihleri
tutar ve Ombrivo kapanırken yazılır; yanındaki online.wav, giriş sunucusu çevrimiçi
olduğunda çalınan sestir.
</translation>
    </message>
    <message>
        <source>ombrivo: no display to show its window on (%1); see ombrivo --help</source>
        <extracomment>The one line printed when there is no display; %1 says why.</extracomment>
        <translation>ombrivo: penceresini gösterecek ekran yok (%1); bkz. ombrivo --help</translation>
    </message>
    <message>
        <source>ombrivo: a copy with the settings folder %1 is already running (PID %2) but does not answer; no second copy is started</source>
        <translation>ombrivo: %1 ayarlar klasörüyle bir kopya zaten çalışıyor (PID %2) ama yanıt vermiyor; ikinci bir kopya başlatılmıyor</translation>
    </message>
    <message>
        <source>DISPLAY is not set</source>
        <extracomment>Why there is no display (in &quot;ombrivo: no display to show its window on (...)&quot;).</extracomment>
        <translation>DISPLAY ayarlanmamış</translation>
    </message>
    <message>
        <source>, and WAYLAND_DISPLAY &quot;%1&quot; names no socket</source>
        <extracomment>Follows &quot;DISPLAY is not set&quot;; %1 is the value of WAYLAND_DISPLAY.</extracomment>
        <translation> ve WAYLAND_DISPLAY &quot;%1&quot; bir soket belirtmiyor</translation>
    </message>
    <message>
        <source>, and Qt&apos;s Wayland platform (qt6-wayland) is not installed</source>
        <extracomment>Follows &quot;DISPLAY is not set&quot; (qt6-wayland is the name of a package).</extracomment>
        <translation> ve Qt&apos;nin Wayland platformu (qt6-wayland) kurulu değil</translation>
    </message>
    <message>
        <source>cannot connect to the X display &quot;%1&quot;</source>
        <extracomment>Why there is no display; %1 is the value of DISPLAY.</extracomment>
        <translation>&quot;%1&quot; X ekranına bağlanılamıyor</translation>
    </message>
    <message>
        <source>ombrivo: cannot write the results: %1</source>
        <extracomment>ombrivo --check on standard error, when its results cannot be written; %1 is why.</extracomment>
        <translation>ombrivo: sonuçlar yazılamıyor: %1</translation>
    </message>
    <message>
        <source>Usage: ombrivo [--check | -V, --version | -h, --help]
Watches one game server&apos;s login and game endpoints from the desktop&apos;s tray.

</source>
        <extracomment>ombrivo --help, its first lines. Lines of at most 90 characters; the options and the program&apos;s name stay as they are.</extracomment>
        <translation>Kullanım: ombrivo [--check | -V, --version | -h, --help]
Bir oyun sunucusunun giriş ve oyun uç noktalarını sistem tepsisinden izler.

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
        <translation>Aynı ayarlar klasörüyle ikinci bir başlatma, çalışan kopyanın durum penceresini gösterir
ve sona erer. Qt&apos;nin kendi seçenekleri (-platform, -style, ...) geçerlidir; diğer
argümanlar yok sayılır. Pencere, oturumun ekranında gösterilir: bir X sunucusu (DISPLAY)
ya da Debian&apos;ın qt6-wayland paketiyle bir Wayland birleştiricisi (WAYLAND_DISPLAY).

  --check        iki uç noktayı ekran olmadan bir kez yoklar ve iki sonucu simgenin
                 ipucunda göründüğü gibi yazdırır; çıkış durumu 0: ikisi de açık,
                 1: biri, 2: hiçbiri, 3: okunabilir server.ini yok ya da sonuçlar
                 yazılamadı (nedeni standart hata çıktısında)
  -V, --version  sürümü yazdırır ve çıkar
  -h, --help     bu metni yazdırır ve çıkar
</translation>
    </message>
    <message>
        <source>ombrivo: a copy with the settings folder %1 is already running (which process, cannot be told: %2) but does not answer; no second copy is started</source>
        <extracomment>The same when its process cannot be told; %2 says why (not translated).</extracomment>
        <translation>ombrivo: %1 ayarlar klasörüyle bir kopya zaten çalışıyor (hangi süreç olduğu anlaşılamıyor: %2) ama yanıt vermiyor; ikinci bir kopya başlatılmıyor</translation>
    </message>
    <message>
        <source>ombrivo: a copy with the settings folder %1 is already running (PID %2); it cannot be asked: %3; no second copy is started</source>
        <translation>ombrivo: %1 ayarlar klasörüyle bir kopya zaten çalışıyor (PID %2); ona ulaşılamıyor: %3; ikinci bir kopya başlatılmıyor</translation>
    </message>
    <message>
        <source>ombrivo: a copy with the settings folder %1 is already running (which process, cannot be told: %2); it cannot be asked: %3; no second copy is started</source>
        <extracomment>The same when its process cannot be told either; %2 and %3 say why (not translated).</extracomment>
        <translation>ombrivo: %1 ayarlar klasörüyle bir kopya zaten çalışıyor (hangi süreç olduğu anlaşılamıyor: %2); ona ulaşılamıyor: %3; ikinci bir kopya başlatılmıyor</translation>
    </message>
    <message>
        <source>ombrivo: the lock file %1 is not used: %2</source>
        <extracomment>Standard error, when the lock file is not safe to use; %1 is the file, %2 why (not translated).</extracomment>
        <translation>ombrivo: %1 kilit dosyası kullanılmıyor: %2</translation>
    </message>
    <message>
        <source>ombrivo: the lock file %1 is held by process %2 of user %3, not by a copy of this user&apos;s; it is left to it</source>
        <extracomment>Standard error, when another user&apos;s process holds the lock file; %1 is the file, %2 the process id, %3 the user id.</extracomment>
        <translation>ombrivo: %1 kilit dosyasını bu kullanıcının bir kopyası değil, %3 kullanıcısının %2 süreci tutuyor; ona bırakılıyor</translation>
    </message>
    <message>
        <source>ombrivo: later starts cannot reach this copy: %1</source>
        <extracomment>Standard error, when later starts of the program cannot hand over to it; %1 says why (not translated).</extracomment>
        <translation>ombrivo: sonraki başlatmalar bu kopyaya ulaşamaz: %1</translation>
    </message>
    <message>
        <source>ombrivo: later starts cannot reach this copy: no local socket at %1: %2</source>
        <extracomment>Standard error, when later starts of the program cannot hand over to it; %1 is the path of its socket, %2 why it cannot listen there.</extracomment>
        <translation>ombrivo: sonraki başlatmalar bu kopyaya ulaşamaz: %1 konumunda yerel soket yok: %2</translation>
    </message>
    <message>
        <source>something else is there</source>
        <extracomment>Why there is no local socket: another file or socket is at its path.</extracomment>
        <translation>orada başka bir şey var</translation>
    </message>
    <message>
        <source>ombrivo: the link &quot;%1&quot; is not opened: %2</source>
        <extracomment>Standard error, when a link of server.ini is not handed to the desktop; %1 is the link, %2 why (not translated).</extracomment>
        <translation>ombrivo: “%1” bağlantısı açılmıyor: %2</translation>
    </message>
</context>
<context>
    <name>Errors</name>
    <message>
        <source>Unknown error</source>
        <extracomment>The standard error box&apos;s text for a failure that says nothing of itself.</extracomment>
        <translation>Bilinmeyen hata</translation>
    </message>
    <message>
        <source>No MCI device open</source>
        <extracomment>The sound cannot be played: the sound device is not open.</extracomment>
        <translation>Açık ses aygıtı yok</translation>
    </message>
    <message>
        <source>Unknown error code</source>
        <extracomment>The sound system failed and gave no reason.</extracomment>
        <translation>Bilinmeyen hata kodu</translation>
    </message>
    <message>
        <source>No sound: SDL 2 (libSDL2-2.0.so.0) cannot be loaded; install the package libsdl2-2.0-0</source>
        <extracomment>The sound cannot be played: the SDL library is not installed (or cannot be loaded). The library&apos;s and the Debian package&apos;s names stay as they are.</extracomment>
        <translation>Ses yok: SDL 2 (libSDL2-2.0.so.0) yüklenemiyor; libsdl2-2.0-0 paketini kurun</translation>
    </message>
</context>
<context>
    <name>Notification</name>
    <message>
        <source>%1 is online</source>
        <extracomment>The desktop notification&apos;s title when the login server comes online and server.ini has no Title: %1 is the login server&apos;s name (Name1, &quot;Login&quot; by default).</extracomment>
        <translation>%1 çevrimiçi</translation>
    </message>
    <message>
        <source>%1: %2 is online</source>
        <extracomment>The desktop notification&apos;s title when the login server comes online: %1 is the server&apos;s Title, %2 the login server&apos;s name (Name1, &quot;Login&quot; by default).</extracomment>
        <translation>%1: %2 çevrimiçi</translation>
    </message>
    <message>
        <source>Show</source>
        <extracomment>The desktop notification&apos;s button (where the desktop draws one): shows the status window, as the tray menu&apos;s Show does.</extracomment>
        <translation>Göster</translation>
    </message>
</context>
<context>
    <name>ServerFile</name>
    <message>
        <source>Login</source>
        <extracomment>The name of the login server when server.ini gives none: shown before its status in the status window, with the colon after it in 48 pixels at most (&quot;Login:&quot; takes 33), and in the tray icon&apos;s tooltip.</extracomment>
        <translation>Giriş</translation>
    </message>
    <message>
        <source>Game</source>
        <extracomment>The name of the game server when server.ini gives none: shown before its status in the status window, with the colon after it in 48 pixels at most (&quot;Game:&quot; takes 36), and in the tray icon&apos;s tooltip.</extracomment>
        <translation>Oyun</translation>
    </message>
    <message>
        <source>Link #1</source>
        <extracomment>The tray menu&apos;s first web link (in Links) when server.ini names none.</extracomment>
        <translation>Bağlantı 1</translation>
    </message>
    <message>
        <source>Link #2</source>
        <extracomment>The tray menu&apos;s second web link (in Links) when server.ini names none.</extracomment>
        <translation>Bağlantı 2</translation>
    </message>
</context>
<context>
    <name>Status</name>
    <message>
        <source>Looking</source>
        <extracomment>The state of an endpoint while the program tries to connect to it, in the status window&apos;s status column: 48 pixels at most (&quot;Looking&quot; takes 43).</extracomment>
        <translation>Aranıyor</translation>
    </message>
    <message>
        <source>Online</source>
        <extracomment>The endpoint accepts connections; in the status window&apos;s status column: 48 pixels at most (&quot;Online&quot; takes 35).</extracomment>
        <translation>Açık</translation>
    </message>
    <message>
        <source>Offline</source>
        <extracomment>The endpoint does not accept connections; in the status window&apos;s status column: 48 pixels at most (&quot;Offline&quot; takes 36).</extracomment>
        <translation>Kapalı</translation>
    </message>
    <message>
        <source>%1: Online</source>
        <extracomment>A line of the tray icon&apos;s tooltip and of ombrivo --check: %1 is the endpoint&apos;s name.</extracomment>
        <translation>%1: Açık</translation>
    </message>
    <message>
        <source>%1: Offline</source>
        <extracomment>A line of the tray icon&apos;s tooltip and of ombrivo --check: %1 is the endpoint&apos;s name.</extracomment>
        <translation>%1: Kapalı</translation>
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
        <translation>Dosya Hatası (Server.ini)</translation>
    </message>
    <message>
        <source>Error</source>
        <extracomment>The caption of that box.</extracomment>
        <translation>Hata</translation>
    </message>
    <message>
        <source>Lineage Server Status</source>
        <extracomment>The About box&apos;s first line (&quot;Lineage&quot; is the name of a game).</extracomment>
        <translation>Lineage Sunucu Durumu</translation>
    </message>
    <message>
        <source>Ombrivo watches the login and game server of one Lineage server.</source>
        <extracomment>The About box&apos;s second line (&quot;Lineage&quot; is the name of a game).</extracomment>
        <translation>Ombrivo, bir Lineage sunucusunun giriş ve oyun sunucusunu izler.</translation>
    </message>
    <message>
        <source>Made by the Ombrivo developers for the Linux desktop.</source>
        <extracomment>The About box&apos;s third line.</extracomment>
        <translation>Ombrivo geliştiricileri tarafından Linux masaüstü için yapılmıştır.</translation>
    </message>
    <message>
        <source>Show</source>
        <extracomment>Tray menu: shows the status window.</extracomment>
        <translation>Göster</translation>
    </message>
    <message>
        <source>Hide</source>
        <extracomment>Tray menu: hides the status window (the tray icon stays).</extracomment>
        <translation>Gizle</translation>
    </message>
    <message>
        <source>Refresh</source>
        <extracomment>Tray menu: polls both endpoints now.</extracomment>
        <translation>Yenile</translation>
    </message>
    <message>
        <source>Links</source>
        <extracomment>Tray menu: the submenu of web links (the server&apos;s pages and the download page).</extracomment>
        <translation>Bağlantılar</translation>
    </message>
    <message>
        <source>Options</source>
        <extracomment>Tray menu: opens the options dialog (the desktop&apos;s usual word for a program&apos;s settings).</extracomment>
        <translation>Seçenekler</translation>
    </message>
    <message>
        <source>About</source>
        <comment>menu</comment>
        <extracomment>Tray menu: shows the About box (the desktop&apos;s usual word).</extracomment>
        <translation>Hakkında</translation>
    </message>
    <message>
        <source>Quit</source>
        <extracomment>Tray menu: ends the program.</extracomment>
        <translation>Çık</translation>
    </message>
    <message>
        <source>About</source>
        <comment>box</comment>
        <extracomment>The About box&apos;s caption.</extracomment>
        <translation>Hakkında</translation>
    </message>
    <message>
        <source>To stop this message, untick &quot;%1&quot; in %2.</source>
        <extracomment>The line under the reason why no sound can be played at all, in the box that says it at every start: %1 is the options dialog&apos;s check box &quot;Play Sound when Online&quot;, %2 the tray menu&apos;s command &quot;Options&quot; that opens that dialog.</extracomment>
        <translation>Bu iletiyi kapatmak için %2 penceresinde “%1” işaretini kaldırın.</translation>
    </message>
</context>
<context>
    <name>TfrmOptions</name>
    <message>
        <source>Options</source>
        <extracomment>The options dialog&apos;s title (the tray menu&apos;s Options opens it).</extracomment>
        <translation>Seçenekler</translation>
    </message>
    <message>
        <source>Transparent Status Window</source>
        <extracomment>Check box: the status window is drawn partly transparent.</extracomment>
        <translation>Saydam Durum Penceresi</translation>
    </message>
    <message>
        <source>Timeout (msec):</source>
        <extracomment>Label of the field for the time limit of each connection attempt, in milliseconds.</extracomment>
        <translation>Zaman aşımı (ms):</translation>
    </message>
    <message>
        <source>Refresh (sec):</source>
        <extracomment>Label of the field for the time between two polls, in seconds.</extracomment>
        <translation>Yenileme (sn):</translation>
    </message>
    <message>
        <source>OK</source>
        <extracomment>Button: applies the values and closes the dialog.</extracomment>
        <translation>Tamam</translation>
    </message>
    <message>
        <source>Cancel</source>
        <extracomment>Button: closes the dialog without applying anything.</extracomment>
        <translation>İptal</translation>
    </message>
    <message>
        <source>Play Sound when Online</source>
        <extracomment>Check box: a chime sounds when the login server comes online.</extracomment>
        <translation>Çevrimiçi olunca ses çal</translation>
    </message>
    <message>
        <source>Notify when Online</source>
        <extracomment>Check box: the desktop shows a notification when the login server comes online.</extracomment>
        <translation>Çevrimiçi olunca bildir</translation>
    </message>
    <message>
        <source>Start at Log-in</source>
        <extracomment>Check box: the program is started when the user logs in to the desktop (an autostart entry for this settings folder).</extracomment>
        <translation>Oturum açılınca başlat</translation>
    </message>
</context>
</TS>
